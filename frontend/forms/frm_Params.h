// "Conversion Options": page range and extras for one file being added.
#pragma once

#include <QDialog>

#include "pdf_state.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmParams : public QDialog {
    Q_OBJECT
public:
    explicit TfrmParams(QWidget* parent = nullptr);

    // Puts the dialog's answer into the row: its values after OK, the
    // defaults (all pages, graphics and drawing, several files, the
    // document's own fonts) otherwise.
    void ApplyTo(int dialogResult, TPDFState& row) const;

    QGroupBox* GroupBox2;
    QRadioButton* EAll;
    QRadioButton* EPages;
    QLineEdit* ERange;
    QLabel* Label2;
    QGroupBox* GroupBox3;
    QCheckBox* EGraphics;
    QCheckBox* EDraw;
    QCheckBox* ESingle;
    QCheckBox* EOwnFonts;
    QPushButton* btnDefault;
    QPushButton* Button1;
    QPushButton* Button2;

public slots:
    void btnDefaultClick();
    void EAllClick();
};
