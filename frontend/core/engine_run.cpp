/*
 * Builds the engine's command line from a row, runs the engine as a child in its own process group
 * while pumping the caller's events and watching for a stop request and a time limit, and turns
 * the outcome into text. It also keeps the per-user folder the engine runs from: made owner-only,
 * given a copy of the engine, and cleared of per-process subfolders whose process has ended.
 */
#include "engine_run.h"

#include "file_utils.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tobrin {

QStringList BuildEngineArgs(const TPDFState& row, const QString& destination) {
    QStringList args;
    // Destination, password and source are always passed, even when empty; the flags below appear
    // only for options switched off or set.
    args << QStringLiteral("--dest=") + destination << QStringLiteral("--pswd=") + row.password
         << QStringLiteral("--src=") + row.inputPath;
    if (row.singleFile) args << QStringLiteral("--single");
    if (!row.convertGraphics) args << QStringLiteral("--no_graph");
    if (!row.convertDrawing) args << QStringLiteral("--no_pict");
    if (!row.pageRange.isEmpty()) args << QStringLiteral("--pages=") + row.pageRange;
    if (!row.ownFonts) args << QStringLiteral("--screen_fonts");
    return args;
}

QString EngineResult::failureText() const {
    QString text = output;
    QString how;
    // A stop by the user replaces everything, output included.
    if (stopped) return kStoppedByUser;
    if (!started)
        how = QStringLiteral("The conversion program could not be started.");
    else if (timedOut)
        how = QStringLiteral("The conversion program did not finish in time and was stopped.");
    else if (crashed)
        how = QStringLiteral("The conversion program stopped abnormally.");
    else if (exitCode != 0 && text.trimmed().isEmpty())
        how = QStringLiteral("The conversion program ended with exit status %1.").arg(exitCode);
    // The exit status is reported only when the engine printed nothing, e.g. status 2 with empty
    // output gives the status sentence alone; a start failure gets Qt's reason appended.
    if (!started && !startError.isEmpty()) how += QLatin1Char(' ') + startError;
    if (how.isEmpty()) return text;
    if (text.trimmed().isEmpty()) return how;
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    return text + how;
}

namespace {

// Sends `sig` to the process group led by `pid` (the engine and anything it
// started). Nothing when the group is gone.
void SignalGroup(qint64 pid, int sig) {
    // The pid > 0 test matters: kill with 0 would signal the front end's own group.
    if (pid > 0) ::kill(-static_cast<pid_t>(pid), sig);
}

}  // namespace

EngineResult RunAndCapture(const QString& program, const QStringList& args, quint16 timeoutSeconds,
                           const std::function<void()>& pump,
                           const std::function<bool()>& stopRequested) {
    EngineResult r;
    // Seconds to milliseconds, with 0 meaning the longest limit: 30 gives 30000, 0 gives 65535000.
    const qint64 limitMs = 1000LL * (timeoutSeconds == 0 ? 65535 : timeoutSeconds);

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    // A group of its own lets a stop reach whatever the engine started; the
    // death signal keeps it from running on when the front end is killed.
    const pid_t parent = ::getpid();
    // Runs in the child before exec: setpgid makes its pid the group id SignalGroup uses, and a
    // child whose parent already changed has missed the front end, so it leaves at once.
    p.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
    });
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(30000)) {
        r.startError = p.errorString();
        return r;
    }
    r.started = true;
    const qint64 pid = p.processId();

    // Bytes are gathered raw and decoded once at the end, so a multi-byte
    // character split across two reads stays whole.
    QByteArray bytes;
    // Each round waits at most 100 ms, drains the pipe so a full pipe cannot block the engine, and
    // lets the caller handle its events.
    auto poll = [&] {
        p.waitForFinished(100);
        bytes += p.readAll();
        if (pump) pump();
    };
    QElapsedTimer clock;
    clock.start();
    while (p.state() != QProcess::NotRunning) {
        poll();
        // Checked before the stop test so an engine that just finished is not counted as stopped.
        if (p.state() == QProcess::NotRunning) break;
        if (stopRequested && stopRequested()) {
            r.stopped = true;
            SignalGroup(pid, SIGTERM);
            QElapsedTimer grace;
            grace.start();
            while (p.state() != QProcess::NotRunning && grace.elapsed() < kStopGraceMs) poll();
            // Also whatever of the group outlived the engine itself.
            SignalGroup(pid, SIGKILL);
            p.waitForFinished(5000);
            break;
        }
        // The limit is checked once per round, so it can be overshot by a round's wait and pump.
        if (clock.elapsed() > limitMs) {
            SignalGroup(pid, SIGKILL);
            p.kill();
            p.waitForFinished(5000);
            r.timedOut = true;
            break;
        }
    }
    // Whatever is still in the pipe after the end belongs to the output too.
    bytes += p.readAll();

    // Processes killed here also end as CrashExit, so only an unprompted crash counts.
    r.crashed = !r.timedOut && !r.stopped && p.exitStatus() == QProcess::CrashExit;
    r.exitCode = (r.crashed || r.timedOut || r.stopped) ? -1 : p.exitCode();
    r.output = QString::fromLocal8Bit(bytes);
    return r;
}

QString GetTempFolder() { return WithTrailingSlash(QDir::tempPath()); }

QString DefaultEngineFolder() {
    // Named by the effective user id, so users sharing the temp folder get separate folders.
    return GetTempFolder() + QStringLiteral("{6CFF257C-443C-49E1-86D4-BDA59EE5E383}-%1/")
                                 .arg(static_cast<qulonglong>(geteuid()));
}

bool PreparePrivateFolder(const QString& folder, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QString path = QDir::cleanPath(folder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted: an existing entry is checked below instead.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("Cannot create the folder %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // lstat, so a symbolic link at the name fails the folder test instead of being followed.
    if (::lstat(native.constData(), &st) != 0)
        return fail(QStringLiteral("Cannot examine the folder %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("%1 is not a folder.").arg(path));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("The folder %1 belongs to another user.").arg(path));
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return fail(QStringLiteral("Cannot close the folder %1 to other users.").arg(path));
    return true;
}

bool ExtractEngine(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = in.readAll();
    if (data.isEmpty()) return false;

    QFile::remove(target);
    QFile out(target);
    // NewOnly: refuses to open anything that reappeared at the name, links included.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    const bool written = out.write(data) == data.size() && out.flush();
    out.close();
    // Owner read, write and execute only; on any failure the partial copy is removed.
    if (!written || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner)) {
        QFile::remove(target);
        return false;
    }
    return true;
}

void CleanEngineFolder(const QString& folder, const QString& mask) {
    // "*.*" means every file here, also the ones without a dot in the name.
    const QString pattern =
        (mask.isEmpty() || mask == QLatin1String("*.*")) ? QStringLiteral("*") : mask;
    QDir dir(folder);
    // Files only, dot files included; subfolders stay.
    const QFileInfoList entries = dir.entryInfoList(
        {pattern}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        QFile f(fi.absoluteFilePath());
        // Links are not chmodded, which would change their target; the link itself is removed.
        if (!fi.isSymLink()) f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
        f.remove();
    }
}

QString ProcessEngineFolder(const QString& base) {
    return WithTrailingSlash(base) + QString::number(QCoreApplication::applicationPid()) +
           QLatin1Char('/');
}

void RemoveEngineFolder(const QString& folder) {
    CleanEngineFolder(folder, QString());
    QDir().rmdir(QDir::cleanPath(folder));
}

void RemoveStaleEngineFolders(const QString& base) {
    if (!QFileInfo(base).isDir() || !PreparePrivateFolder(base, nullptr)) return;
    const QDir dir(base);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        // Only numeric names other than this process's own id are candidates.
        if (!numeric || pid <= 0 || pid == QCoreApplication::applicationPid()) continue;
        // EPERM also means the process exists; only ESRCH marks it gone, e.g. folder 4711 with no
        // process 4711 is removed.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still there
        RemoveEngineFolder(dir.filePath(name));
    }
}

}  // namespace tobrin
