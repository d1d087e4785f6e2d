// Asks for the password of a file that does not open without one.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* EFile;
    QLabel* Label2;
    QLineEdit* EPwd;
    QPushButton* Button1;
    QPushButton* Button2;

    // FormClose: OK with an empty password keeps the dialog open.
    void done(int result) override;
};
