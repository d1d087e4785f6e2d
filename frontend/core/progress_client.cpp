#include "progress_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace tobrin {

namespace {

// Progress windows we started and may not have seen listen yet, by title.
QHash<QString, qint64>& Started() {
    static QHash<QString, qint64> started;
    return started;
}

std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

bool Alive(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    // A finished process nobody has reaped yet is not alive either.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size() && line.at(close + 2) == 'Z') return false;
    }
    return true;
}

// True when a window answered; returns after it has gone away.
bool AskToClose(const QString& title) {
    QLocalSocket s;
    s.connectToServer(ProgressServerName(title));
    if (!s.waitForConnected(500)) return false;
    s.write("close\n");
    s.waitForBytesWritten(1000);
    // The window ends its process after closing, which drops the connection.
    if (s.state() != QLocalSocket::UnconnectedState) s.waitForDisconnected(5000);
    return true;
}

}  // namespace

QString ProgressServerName(const QString& title) {
    QString safe;
    for (QChar c : title) safe += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return QStringLiteral("kestranebar-%1-%2").arg(static_cast<qulonglong>(::geteuid())).arg(safe);
}

void ShowProgress(const QString& program, int number, const QString& title,
                  const QString& message) {
    CloseProgress(title);
    if (!QFileInfo(program).isExecutable()) return;
    qint64 pid = 0;
    if (QProcess::startDetached(program, {QString::number(number), title, message}, QString(),
                                &pid))
        Started().insert(title, pid);
}

void SetProgressPump(std::function<void()> pump) { Pump() = std::move(pump); }

void CloseProgress(const QString& title) {
    const qint64 pid = Started().take(title);
    if (AskToClose(title)) return;
    if (!Alive(pid)) return;
    // Started by us but not listening yet: give it a moment to come up.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 && Alive(pid)) {
        if (AskToClose(title)) return;
        if (Pump()) Pump()();
        QThread::msleep(50);
    }
    if (Alive(pid)) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

}  // namespace tobrin
