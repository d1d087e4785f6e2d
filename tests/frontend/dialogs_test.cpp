// The options and password dialogs, driven as a user would.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "frm_Params.h"
#include "frm_Password.h"

// Drives the options dialog and the password dialog only through their widgets: clicking radio
// buttons and check boxes, typing text, and pressing OK (Button1) or Cancel (Button2). The options
// tests check the defaults. They check that the page range can be edited only while "Pages" is
// chosen, and that the defaults button restores every choice but the typed range. They also check
// how ApplyTo turns the dialog's result into the fields of a TPDFState row. The password tests
// check two things: OK with an empty box keeps the dialog open and puts focus back on the box,
// while Cancel always closes it. Each test builds its own dialog, so the tests share no state.
TEST(ParamsDialog, Defaults) {
    TfrmParams dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Conversion Options"));
    EXPECT_EQ(dlg.size(), QSize(424, 227));
    EXPECT_TRUE(dlg.EAll->isChecked());
    EXPECT_FALSE(dlg.EPages->isChecked());
    EXPECT_EQ(dlg.ERange->text(), QStringLiteral("1-2"));
    EXPECT_TRUE(dlg.ERange->isReadOnly());
    EXPECT_TRUE(dlg.EGraphics->isChecked());
    EXPECT_TRUE(dlg.EDraw->isChecked());
    EXPECT_FALSE(dlg.ESingle->isChecked());
    EXPECT_TRUE(dlg.EOwnFonts->isChecked());
    EXPECT_EQ(dlg.EOwnFonts->text(), QStringLiteral("Use the document's own fonts"));
    EXPECT_EQ(dlg.EGraphics->text(), QStringLiteral("Convert PDF  &Graphics"));
    EXPECT_TRUE(dlg.Button1->isDefault());
}

TEST(ParamsDialog, RangeEditableOnlyWithPagesAndDefaultButtonResets) {
    TfrmParams dlg;
    dlg.EPages->click();
    EXPECT_FALSE(dlg.ERange->isReadOnly());
    // The range is typed while the box is writable, so the reset below can be seen to leave the
    // text alone.
    dlg.ERange->setText(QStringLiteral("4-9"));
    dlg.EGraphics->click();
    dlg.ESingle->click();
    dlg.EOwnFonts->click();
    // Each choice changed above is back to its value in the Defaults test after this one press.
    dlg.btnDefault->click();
    EXPECT_TRUE(dlg.EAll->isChecked());
    EXPECT_TRUE(dlg.ERange->isReadOnly());
    EXPECT_TRUE(dlg.EGraphics->isChecked());
    EXPECT_FALSE(dlg.ESingle->isChecked());
    EXPECT_TRUE(dlg.EOwnFonts->isChecked());
    EXPECT_EQ(dlg.ERange->text(), QStringLiteral("4-9"));  // left alone
}

// Each case sets up a fresh dialog, closes it with OK or Cancel, and then lets ApplyTo fill a row.
TEST(ParamsDialog, ResultMapping) {
    struct Case {
        const char* name;
        bool pages;
        const char* range;  // nullptr: leave the box as it is
        bool graphics, drawing, single, ownFonts;
        bool ok;
        const char* wantRange;
        bool wantGraphics, wantDrawing, wantSingle, wantOwnFonts;
    };
    // Traces: "OK, all pages" types "5", but with All chosen the range comes out empty. "Pages
    // untouched" keeps the box's "1-2". Cancel writes graphics and drawing on, single off, own
    // fonts on and an empty range, although the case set the opposite of each.
    const Case cases[] = {
        {"OK, all pages", false, "5", false, true, true, true, true, "", false, true, true, true},
        {"OK, pages untouched", true, nullptr, true, false, false, true, true, "1-2", true, false,
         false, true},
        {"OK, pages typed", true, "1,3,5-10", true, true, false, true, true, "1,3,5-10", true,
         true, false, true},
        {"OK, pages empty", true, "", true, true, false, true, true, "", true, true, false, true},
        {"OK, screen fonts", false, nullptr, true, true, false, false, true, "", true, true, false,
         false},
        {"Cancel", true, "7", false, false, true, false, false, "", true, true, false, true},
    };
    for (const Case& c : cases) {
        TfrmParams dlg;
        (c.pages ? dlg.EPages : dlg.EAll)->click();
        // With nullptr the box keeps the default "1-2".
        if (c.range) dlg.ERange->setText(QString::fromLatin1(c.range));
        dlg.EGraphics->setChecked(c.graphics);
        dlg.EDraw->setChecked(c.drawing);
        dlg.ESingle->setChecked(c.single);
        dlg.EOwnFonts->setChecked(c.ownFonts);
        // Shown first, so that the button press can hide it and isVisible can prove the dialog
        // closed.
        dlg.show();
        (c.ok ? dlg.Button1 : dlg.Button2)->click();
        EXPECT_FALSE(dlg.isVisible()) << c.name;

        TPDFState row;
        // A non-empty starting value proves ApplyTo overwrites the range even when the expected
        // range is empty.
        row.pageRange = QStringLiteral("stale");
        // The dialog's result code decides the mapping: Accepted copies the choices, and Rejected
        // writes the fixed values of the Cancel case.
        dlg.ApplyTo(dlg.result(), row);
        EXPECT_EQ(row.pageRange, QString::fromLatin1(c.wantRange)) << c.name;
        EXPECT_EQ(row.convertGraphics, c.wantGraphics) << c.name;
        EXPECT_EQ(row.convertDrawing, c.wantDrawing) << c.name;
        EXPECT_EQ(row.singleFile, c.wantSingle) << c.name;
        EXPECT_EQ(row.ownFonts, c.wantOwnFonts) << c.name;
    }
}

TEST(PasswordDialog, RefusesAnEmptyPassword) {
    TfrmPassword dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kestrane PDF to Html"));
    EXPECT_EQ(dlg.EPwd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg.EFile->isReadOnly());
    dlg.EFile->setText(QStringLiteral("/docs/a.pdf"));
    dlg.show();
    // Focus is moved away first, so finding it on EPwd afterwards means the refused OK put it
    // there.
    dlg.Button2->setFocus();
    // OK with an empty password is refused: the dialog stays visible.
    dlg.Button1->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.focusWidget(), dlg.EPwd);

    dlg.EPwd->setText(QStringLiteral("open sesame"));
    dlg.Button1->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(PasswordDialog, CancelClosesEvenWhenEmpty) {
    TfrmPassword dlg;
    dlg.show();
    // Cancel needs no password and leaves the result Rejected.
    dlg.Button2->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}
