/*
 * Builds the password dialog: a read-only file field, a masked password field, and OK and Cancel.
 * The overridden done refuses OK while the password field is empty.
 */
#include "frm_Password.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "frm_common.h"
#include "untCommon.h"

TfrmPassword::TfrmPassword(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kAppTitle);  // FormCreate
    setFixedSize(291, 160);

    Label1 = new QLabel(QStringLiteral("PDF File :"), this);
    Label1->setGeometry(12, 10, 267, 16);
    EFile = new QLineEdit(this);
    EFile->setGeometry(12, 28, 267, 22);
    // Read-only with a greyed background and ClickFocus, so Tab passes it by and only the password
    // field takes typing.
    EFile->setReadOnly(true);
    QPalette p = EFile->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Button));
    EFile->setPalette(p);
    EFile->setFocusPolicy(Qt::ClickFocus);
    Label2 = new QLabel(QStringLiteral("User or Owner Password :"), this);
    Label2->setGeometry(12, 60, 267, 16);
    EPwd = new QLineEdit(this);
    EPwd->setGeometry(12, 78, 267, 22);
    // Masked, so that nobody reads it over the user's shoulder.
    EPwd->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(116, 122, 76, 26);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(203, 122, 76, 26);

    // Tab runs from the password field to OK to Cancel; the password field has focus when the
    // dialog opens.
    setTabOrder(EPwd, Button1);
    setTabOrder(Button1, Button2);
    EPwd->setFocus();

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnScreen(this);
}

void TfrmPassword::done(int result) {
    // OK, or Enter through the default button, with nothing typed keeps the dialog open; Cancel
    // and Escape always close it.
    if (result == QDialog::Accepted && EPwd->text().isEmpty()) {
        EPwd->setFocus();
        return;
    }
    QDialog::done(result);
}
