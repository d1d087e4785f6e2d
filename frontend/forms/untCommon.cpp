/*
 * Implements the shared message boxes, folder chooser, dialog runner, shell opener, busy cursor
 * and application style. Each routine that shows a box or dialog holds a tobrin::ProgressAside for
 * its whole call. It then hands the request to the matching hook in Hooks() when that hook is set,
 * and otherwise shows a real Qt widget over the active window. The busy cursor is one file-wide
 * counter shared by every caller.
 */
#include "untCommon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include "progress_client.h"

UiHooks& Hooks() {
    // One hooks object for the program, made on first use; the routines below read its members
    // afresh on each call.
    static UiHooks hooks;
    return hooks;
}

bool ConfirmBox(const QString& text, const QString& caption) {
    // The aside object lives until return, so the progress window also stays aside while a hook
    // answers.
    const tobrin::ProgressAside aside;
    if (Hooks().confirm) return Hooks().confirm(text, caption);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // No is the default, so Enter alone never confirms.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool ChoiceBox(const QString& text, const QString& caption, const QString& first,
               const QString& second) {
    const tobrin::ProgressAside aside;
    // Tests answer through the same confirm hook, true standing for the first button.
    if (Hooks().confirm) return Hooks().confirm(text, caption);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* yes = box.addButton(first, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(second, QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.exec();
    // Closing the box without pressing either button does not yield the first button, so it counts
    // as the second.
    return box.clickedButton() == yes;
}

int MsgBox(const QString& text, int kind) {
    const tobrin::ProgressAside aside;
    if (Hooks().message) return Hooks().message(text, kind);
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // Warning and Error change only the icon, and Question also adds Cancel; Information and any
    // other number get the plain box with OK.
    switch (kind) {
    case mkWarning:
        icon = QMessageBox::Warning;
        break;
    case mkError:
        icon = QMessageBox::Critical;
        break;
    case mkQuestion:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    default:
        break;
    }
    QMessageBox box(icon, kAppTitle, text, buttons, QApplication::activeWindow());
    return box.exec();
}

QString BrowseForFolder(const QString& title, const QString& startFolder) {
    const tobrin::ProgressAside aside;
    if (Hooks().browse) return Hooks().browse(title, startFolder);
    // A start folder that is not an existing folder falls back to the home folder.
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title,
                                                             start, QFileDialog::ShowDirsOnly);
    // Cancel gives an empty string, returned without a slash.
    if (chosen.isEmpty()) return QString();
    return tobrin::WithTrailingSlash(chosen);
}

int ExecDialog(QDialog* dialog) {
    const tobrin::ProgressAside aside;
    if (Hooks().dialog) return Hooks().dialog(dialog);
    return dialog->exec();
}

void OpenInShell(const QUrl& url) {
    if (Hooks().open) {
        Hooks().open(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

namespace {
// Nesting count shared by BeginBusy and EndBusy; the cursor is overridden only while it is above
// zero.
int busyDepth = 0;
}

void BeginBusy() {
    if (busyDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndBusy() {
    // An unmatched EndBusy does nothing, so the count never goes below zero; for example, Begin,
    // Begin, End, End sets the cursor on the first call and restores it on the last.
    if (busyDepth == 0) return;
    if (--busyDepth == 0) QApplication::restoreOverrideCursor();
}

int BusyDepth() { return busyDepth; }

void ApplyApplicationStyle(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The style's own palette is the base, so roles not set here keep Fusion's values.
    QPalette p = app.style()->standardPalette();
    p.setColor(QPalette::Window, QColor(0xEE, 0xF1, 0xF6));
    p.setColor(QPalette::Button, QColor(0xE4, 0xE9, 0xF1));
    p.setColor(QPalette::Highlight, QColor(0x2F, 0x6F, 0xB3));
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF7, 0xFB));
    app.setPalette(p);
    // Tahoma is rarely installed here; Liberation Sans keeps the narrow
    // metrics the fixed layouts were sized for.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    app.setFont(f);
    app.setStyleSheet(QStringLiteral(
        "QGroupBox { font-weight: bold; border: 1px solid #b8c2d2; border-radius: 4px;"
        "  margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
        "QGroupBox > * { font-weight: normal; }"
        "QTreeWidget::item { border-right: 1px solid #d6dce6; border-bottom: 1px solid #d6dce6;"
        "  padding: 1px; }"
        "QTreeWidget::item:selected { background: #2f6fb3; color: white; }"
        "QTreeWidget::item:selected:!active { background: #c6d6ec; color: black; }"
        "QProgressBar { border: 1px solid #b8c2d2; border-radius: 3px; background: white; }"
        "QProgressBar::chunk { background: #2f6fb3; }"));
}
