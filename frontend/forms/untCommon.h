// Routines shared by the forms: message boxes, the folder chooser, the busy
// cursor, the application's look, and the one place where modal dialogs are
// run (so that tests can answer them instead of a user). While any of them is
// open, the progress window stands aside (tobrin::ProgressAside), so none of
// them opens under it; also when a test answers in the user's place.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

#include "file_utils.h"

class QApplication;
class QDialog;

// Caption of every message box unless one is given.
inline const QString kAppTitle = QStringLiteral("Kestrane PDF to Html");
// Caption of the main window and of its confirmations.
inline const QString kMainCaption = QStringLiteral("Kestrane PDF to Html Converter");

enum MsgKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkQuestion = 3 };

// Question box with "Yes" and "No" ("No" the default); true for "Yes".
bool ConfirmBox(const QString& text, const QString& caption);
// Question box with two buttons named for what they do, the second the
// default; true for the first. Answered like ConfirmBox in tests.
bool ChoiceBox(const QString& text, const QString& caption, const QString& first,
               const QString& second);
// Message box with the application title; returns the button pressed.
int MsgBox(const QString& text, int kind);
// The folder chooser; the chosen folder with a trailing slash, or empty.
QString BrowseForFolder(const QString& title, const QString& startFolder);
// Shows a dialog modally and returns its result.
int ExecDialog(QDialog* dialog);
// Opens a file, folder or link with the desktop's own program.
void OpenInShell(const QUrl& url);

// Nested busy cursor: the first BeginBusy shows it, the last EndBusy removes it.
void BeginBusy();
void EndBusy();
int BusyDepth();

using tobrin::DefaultOutputFolder;
using tobrin::FormatSize;

// One look for every window of the program.
void ApplyApplicationStyle(QApplication& app);

// Stand-ins for the user. Each one, when set, is used instead of showing
// anything; unset ones show the real thing.
struct UiHooks {
    std::function<bool(const QString& text, const QString& caption)> confirm;
    std::function<int(const QString& text, int kind)> message;
    std::function<QString(const QString& title, const QString& start)> browse;
    std::function<int(QDialog*)> dialog;
    std::function<void(const QUrl&)> open;
};
UiHooks& Hooks();
