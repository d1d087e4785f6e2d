#include "progress_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <climits>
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

// Live links, so that a dialog can send their windows aside too.
QList<ProgressLink*>& Links() {
    static QList<ProgressLink*> links;
    return links;
}

int asideDepth = 0;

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

// Tells the window with `title` one command and waits until it has been
// carried out: the answer to "shown" comes after it. False when no window
// answered.
bool Tell(const QString& title, const QByteArray& command) {
    QLocalSocket s;
    s.connectToServer(ProgressServerName(title));
    if (!s.waitForConnected(300)) return false;
    s.write(command + "\nshown\n");
    s.waitForBytesWritten(300);
    const bool answered = s.canReadLine() || (s.waitForReadyRead(1000) && s.canReadLine());
    s.disconnectFromServer();
    return answered;
}

void TellEveryWindow(const QByteArray& command) {
    QStringList titles = Started().keys();
    for (const ProgressLink* link : Links())
        if (!titles.contains(link->Title())) titles << link->Title();
    for (const QString& title : titles) Tell(title, command);
}

}  // namespace

ProgressAside::ProgressAside() {
    if (asideDepth++ == 0) TellEveryWindow("hide");
}

ProgressAside::~ProgressAside() {
    if (--asideDepth == 0) TellEveryWindow("show");
}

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

QString PageCountText(int done, int total) {
    if (total <= 0) return QStringLiteral("page %1").arg(done);
    return QStringLiteral("page %1 of %2").arg(done).arg(total);
}

namespace {

// The engine's reading of a number: blanks skipped, digits up to the first
// other character, none at all gives 0.
qint64 LeadingNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    qint64 n = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        n = qMin<qint64>(n * 10 + (text.at(i).unicode() - '0'), 0xFFFFFFFFLL);
    return n;
}

}  // namespace

int CountChosenPages(const QString& range, int pageCount) {
    if (range.isEmpty()) return qMax(pageCount, 0);
    qint64 count = 0;
    for (const QString& raw : range.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        if (!piece.contains(QLatin1Char('-'))) {
            const qint64 n = LeadingNumber(piece);
            if (n == 0) return -1;
            if (n <= pageCount) ++count;
            continue;
        }
        const QStringList ends = piece.split(QLatin1Char('-'));
        if (ends.size() != 2) return -1;
        const qint64 first = LeadingNumber(ends.at(0));
        const qint64 last = LeadingNumber(ends.at(1));
        if (first == 0 || last == 0 || first >= last) return -1;
        const qint64 upTo = qMin<qint64>(last, pageCount);
        if (upTo >= first) count += upTo - first + 1;
    }
    return static_cast<int>(qMin<qint64>(count, INT_MAX));
}

PagePictureCounter::PagePictureCounter(const QString& folder) : folder_(folder) {
    const QDir dir(folder_);
    for (const QFileInfo& fi :
         dir.entryInfoList({QStringLiteral("page_*.jpg")}, QDir::Files | QDir::Hidden))
        before_.insert(fi.fileName(), fi.lastModified());
}

QString PagePictureCounter::PathOf(int number) const {
    return QDir(folder_).filePath(QString::asprintf("page_%03d.jpg", number));
}

bool PagePictureCounter::Fresh(int number) const {
    const QFileInfo fi(PathOf(number));
    if (!fi.isFile()) return false;
    const auto old = before_.constFind(fi.fileName());
    return old == before_.constEnd() || fi.lastModified() != old.value();
}

namespace {

// A whole JPEG ends with the end-of-image marker FF D9; inside the data every
// FF byte is followed by 00 or a restart marker, so a file cut short while it
// is written does not end that way.
bool EndsWithEndOfImage(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 4 || !f.seek(f.size() - 2)) return false;
    const QByteArray tail = f.read(2);
    return tail.size() == 2 && static_cast<uchar>(tail.at(0)) == 0xFF &&
           static_cast<uchar>(tail.at(1)) == 0xD9;
}

}  // namespace

int PagePictureCounter::Finished() {
    for (;;) {
        const int next = finished_ + 1;
        if (!Fresh(next)) break;
        if (!EndsWithEndOfImage(PathOf(next)) && !Fresh(next + 1)) break;
        finished_ = next;
    }
    return finished_;
}

ProgressLink::ProgressLink(const QString& title, QObject* parent)
    : QObject(parent),
      title_(title),
      serverName_(ProgressServerName(title)),
      socket_(new QLocalSocket(this)) {
    Links().append(this);
    connect(socket_, &QLocalSocket::connected, this, [this] {
        sent_.clear();  // a new window knows nothing yet
        // A window that came up while a dialog is open keeps out of its way.
        if (asideDepth > 0) socket_->write("hide\n");
        Send();
    });
    connect(socket_, &QLocalSocket::readyRead, this, [this] {
        buffer_ += socket_->readAll();
        int end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end).trimmed();
            buffer_.remove(0, end + 1);
            if (line == kStopLine && !stop_) {
                stop_ = true;
                emit stopRequested();
            }
        }
    });
    Poll();
}

ProgressLink::~ProgressLink() {
    Links().removeAll(this);
    socket_->abort();
}

void ProgressLink::SetPages(int done, int total) {
    done_ = done;
    total_ = total;
    Send();
}

void ProgressLink::Poll() {
    if (socket_->state() == QLocalSocket::UnconnectedState) {
        buffer_.clear();
        socket_->connectToServer(serverName_);
    }
}

void ProgressLink::Send() {
    if (socket_->state() != QLocalSocket::ConnectedState) return;
    const QByteArray line =
        "progress " + QByteArray::number(done_) + ' ' + QByteArray::number(total_) + '\n';
    if (line == sent_) return;
    sent_ = line;
    socket_->write(line);
    socket_->flush();
}

}  // namespace tobrin
