// The about box.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // `homeUrl` and `feedbackAddress` come from the settings file; a link
    // without a target is shown but does nothing.
    TfrmAbout(const QString& homeUrl, const QString& feedbackAddress, QWidget* parent = nullptr);

    QLabel* imgHeader;
    QLabel* labTitle;
    QLabel* labVersion;
    QLabel* labHome;
    QLabel* labFeedback;
    QPushButton* btnOK;

public slots:
    void labHomeClick();
    void labFeedbackClick();

private:
    QString homeUrl_, feedbackAddress_;
};
