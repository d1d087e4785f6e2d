// Starting the conversion engine and everything around it: its arguments,
// its private folder, writing it out of the resource, capturing its output.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "pdf_state.h"

namespace tobrin {

// File name of the engine inside the private folder.
inline constexpr const char* kEngineFileName = "halvane";

// The engine's arguments for one row. Passed as a list, never through a
// shell, so quotes or blanks inside a value reach the engine unchanged.
QStringList BuildEngineArgs(const TPDFState& row, const QString& destination);

// What one engine run left behind.
struct EngineResult {
    int exitCode = -1;  // -1 when the program was not started
    QString output;     // standard output and standard error, in order
    bool started = false;
    bool crashed = false;   // ended by a signal
    bool timedOut = false;  // stopped by us after the time limit
    bool stopped = false;   // ended because the caller asked it to stop
    QString startError;     // why it could not be started

    bool failed() const { return !started || crashed || timedOut || stopped || exitCode != 0; }
    // The text shown for a failed run: the engine's own words when it printed
    // any, otherwise what we know about how it ended.
    QString failureText() const;
};

// The text a row shows when the user stopped its conversion.
inline const QString kStoppedByUser = QStringLiteral("Stopped by the user");

// Runs `program` with `args`, standard input closed, both output streams on
// one channel, polling every 100 ms and calling `pump` after each poll so the
// window stays alive. A timeout of 0 means 65535 seconds; a process still
// running then is killed. Reads the output to its very end.
//
// The program runs in a process group of its own and dies with this process.
// When `stopRequested` answers true after a poll, the whole group is asked to
// end (SIGTERM) and killed (SIGKILL) when it is still there after
// kStopGraceMs; the result is then `stopped`.
inline constexpr int kStopGraceMs = 2000;
EngineResult RunAndCapture(const QString& program, const QStringList& args, quint16 timeoutSeconds,
                           const std::function<void()>& pump,
                           const std::function<bool()>& stopRequested = {});

// The system temporary folder with a trailing slash.
QString GetTempFolder();

// The per-user private folder under the temporary folder, trailing slash.
QString DefaultEngineFolder();

// This process's own folder inside the per-user folder `base`, so that two
// running front ends never empty each other's folder. Trailing slash.
QString ProcessEngineFolder(const QString& base);

// Removes the folders inside `base` left behind by front ends that are no
// longer running, with everything in them. Does nothing unless `base` is a
// private folder of the current user.
void RemoveStaleEngineFolders(const QString& base);

// Empties `folder` and removes it.
void RemoveEngineFolder(const QString& folder);

// Creates `folder` (mode 0700) when missing and makes sure it is a real
// folder owned by the current user and closed to everyone else. Returns false
// with a reason otherwise; the folder must then not be used.
bool PreparePrivateFolder(const QString& folder, QString* error);

// Writes the bytes of `source` (a resource path such as ":/HELPCMD" or a
// file) to `target` afresh, owner-only and executable. Whatever was at
// `target` before is removed first, so a stale or planted file is never run.
bool ExtractEngine(const QString& source, const QString& target);

// Deletes every file of `folder` matching `mask` (empty or "*.*": all);
// subfolders stay.
void CleanEngineFolder(const QString& folder, const QString& mask);

}  // namespace tobrin
