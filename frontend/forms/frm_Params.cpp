/*
 * Builds the "Conversion Options" dialog at fixed pixel positions and reads its answer back into
 * one row's TPDFState. The constructor lays out the controls, wires the buttons, then sets the
 * defaults through btnDefaultClick and the range field's look through EAllClick. The caller runs
 * the dialog and passes its result to ApplyTo. After OK, ApplyTo copies the choices; otherwise it
 * writes the same defaults btnDefaultClick sets. The page range is stored as typed, without
 * parsing.
 */
#include "frm_Params.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "frm_common.h"

TfrmParams::TfrmParams(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Conversion Options"));
    setFixedSize(424, 227);

    GroupBox2 = new QGroupBox(QStringLiteral("Page Range"), this);
    GroupBox2->setGeometry(8, 6, 408, 96);
    EAll = new QRadioButton(QStringLiteral("&All"), GroupBox2);
    EAll->setGeometry(14, 22, 70, 20);
    EPages = new QRadioButton(QStringLiteral("&Pages :"), GroupBox2);
    EPages->setGeometry(14, 52, 70, 20);
    // The sample range starts read-only and greyed, because All is chosen by default; it becomes
    // editable once Pages is picked.
    ERange = new QLineEdit(QStringLiteral("1-2"), GroupBox2);
    ERange->setGeometry(88, 51, 130, 22);
    Label2 = new QLabel(
        QStringLiteral("Enter page numbers or pages ranges separated by commas. For example: "
                       "1,3,5,7-10"),
        GroupBox2);
    Label2->setWordWrap(true);
    Label2->setGeometry(230, 18, 168, 70);

    GroupBox3 = new QGroupBox(QStringLiteral("Extras"), this);
    GroupBox3->setGeometry(8, 108, 408, 82);
    EGraphics = new QCheckBox(QStringLiteral("Convert PDF  &Graphics"), GroupBox3);
    EGraphics->setGeometry(14, 18, 190, 20);
    EDraw = new QCheckBox(QStringLiteral("Convert PDF Drawing"), GroupBox3);
    EDraw->setGeometry(210, 18, 190, 20);
    ESingle = new QCheckBox(QStringLiteral("Convert PDF file into a single HTML file"), GroupBox3);
    ESingle->setGeometry(14, 38, 380, 20);
    EOwnFonts = new QCheckBox(QStringLiteral("Use the document's own fonts"), GroupBox3);
    EOwnFonts->setGeometry(14, 58, 380, 20);

    btnDefault = new QPushButton(QStringLiteral("Default"), this);
    btnDefault->setGeometry(8, 196, 80, 25);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(248, 196, 80, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(336, 196, 80, 25);

    connect(btnDefault, &QPushButton::clicked, this, &TfrmParams::btnDefaultClick);
    // Both radio buttons report their toggles, so switching either way refreshes the range field;
    // EAllClick reads only EAll, so running it twice for one switch is harmless.
    connect(EAll, &QRadioButton::toggled, this, &TfrmParams::EAllClick);
    connect(EPages, &QRadioButton::toggled, this, &TfrmParams::EAllClick);
    // Picking "Pages" by hand is followed by typing the range.
    connect(EPages, &QRadioButton::clicked, this, [this] {
        ERange->setFocus();
        ERange->selectAll();
    });
    // OK and Cancel only close the dialog; the values are taken afterwards by ApplyTo from the
    // dialog's result.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    btnDefaultClick();
    EAllClick();
    CenterOnScreen(this);
}

void TfrmParams::btnDefaultClick() {
    EAll->setChecked(true);
    EGraphics->setChecked(true);
    EDraw->setChecked(true);
    ESingle->setChecked(false);
    EOwnFonts->setChecked(true);
}

// The range text is kept while All is checked, so it comes back unchanged when Pages is picked
// again; only editability and background change, the background borrowing the dialog's button
// colour to look disabled.
void TfrmParams::EAllClick() {
    const bool all = EAll->isChecked();
    ERange->setReadOnly(all);
    QPalette p = ERange->palette();
    p.setColor(QPalette::Base, palette().color(all ? QPalette::Button : QPalette::Base));
    ERange->setPalette(p);
}

void TfrmParams::ApplyTo(int dialogResult, TPDFState& row) const {
    if (dialogResult == QDialog::Accepted) {
        // An empty range is stored both for All and after Cancel.
        row.pageRange = EPages->isChecked() ? ERange->text() : QString();
        row.convertGraphics = EGraphics->isChecked();
        row.convertDrawing = EDraw->isChecked();
        row.singleFile = ESingle->isChecked();
        row.ownFonts = EOwnFonts->isChecked();
    } else {
        row.pageRange.clear();
        row.convertGraphics = true;
        row.convertDrawing = true;
        row.singleFile = false;
        row.ownFonts = true;
    }
}
