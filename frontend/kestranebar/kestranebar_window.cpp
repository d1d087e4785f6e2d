/*
 * Runs the progress window and its local-socket server. The constructor builds the window, which
 * is taller, with a page count and Stop, when converting. Listen retires an older window of the
 * same title and starts the server. Accept keeps each client and passes its lines to Command,
 * which moves the bar, answers queries, or hides, shows or closes the window. Stop is sticky: once
 * pressed, connected and later clients get the stop line and further counts are ignored.
 */
#include "kestranebar_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocalSocket>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "frm_common.h"
#include "progress_client.h"

KestraneBarWindow::KestraneBarWindow(int number, const QString& title, const QString& message,
                                     QWidget* parent)
    : QWidget(parent), title_(title), converting_(number >= tobrin::kProgressConverting) {
    setWindowTitle(title);
    // No close box: the window goes when its work is over or "Stop" is pressed.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                   Qt::CustomizeWindowHint);
    setFixedSize(400, converting_ ? 120 : 96);

    imgIcon = new QLabel;
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    labMessage = new QLabel;
    // Long messages are cut in the middle to 320 pixels, so both ends of a path stay visible; the
    // tooltip keeps the full text.
    labMessage->setText(QFontMetrics(labMessage->font()).elidedText(message, Qt::ElideMiddle, 320));
    labMessage->setToolTip(message);
    bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setFixedHeight(14);
    bar->setRange(0, 0);  // busy until a count arrives
    labPages = new QLabel;
    btnStop = new QPushButton(QStringLiteral("Stop"));
    btnStop->setToolTip(QStringLiteral("Stop converting this file"));
    labPages->setVisible(converting_);
    btnStop->setVisible(converting_);
    connect(btnStop, &QPushButton::clicked, this, &KestraneBarWindow::btnStopClick);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(labPages, 1);
    bottom->addWidget(btnStop);
    auto* column = new QVBoxLayout;
    column->addWidget(labMessage);
    column->addWidget(bar);
    if (converting_) column->addLayout(bottom);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(imgIcon, 0, Qt::AlignTop);
    row->addLayout(column, 1);

    connect(&server_, &QLocalServer::newConnection, this, &KestraneBarWindow::Accept);
    CenterOnScreen(this);
}

KestraneBarWindow::~KestraneBarWindow() { server_.close(); }

bool KestraneBarWindow::Listen() {
    const QString name = tobrin::ProgressServerName(title_);
    // An older window with this title gives way to this one.
    {
        QLocalSocket old;
        old.connectToServer(name);
        // Waits at most 300 ms for an older window; if one answers, it is told to close and given
        // up to 3 s to drop the link, freeing the name before listen.
        if (old.waitForConnected(300)) {
            old.write("close\n");
            old.waitForBytesWritten(500);
            old.waitForDisconnected(3000);
        }
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Clears a name left by a window that ended without closing its server, which would otherwise
    // make listen fail.
    QLocalServer::removeServer(name);
    return server_.listen(name);
}

void KestraneBarWindow::Accept() {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
        clients_.append(s);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            while (s->canReadLine()) Command(s, s->readLine().trimmed());
        });
        // Sockets delete themselves on disconnect, which nulls their QPointer entries;
        // btnStopClick and closeEvent skip those.
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // A client that connects after Stop was pressed learns of it at once.
        if (stopping_) {
            s->write(QByteArray(tobrin::kStopLine) + '\n');
            s->flush();
        }
    }
}

void KestraneBarWindow::Command(QLocalSocket* from, const QByteArray& line) {
    if (line == "close") {
        close();
    } else if (line.startsWith("progress ")) {
        // Expects exactly three words, e.g. "progress 4 12" calls SetPages(4, 12); other shapes
        // are ignored, and an unreadable number reads as 0.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3) SetPages(parts.at(1).toInt(), parts.at(2).toInt());
    } else if (line == "status") {
        from->write(labPages->text().toUtf8() + '\n');
        from->flush();
    } else if (line == "hide") {
        hide();
    } else if (line == "show") {
        show();
        raise();
    } else if (line == "shown") {
        from->write(isVisible() ? "yes\n" : "no\n");
        from->flush();
    }
}

void KestraneBarWindow::SetPages(int done, int total) {
    // Counts are dropped in the decrypting layout and after Stop, so "Stopping ..." stays shown.
    if (!converting_ || stopping_) return;
    // With total 10, done -2 shows 0 and done 12 shows 10; a total of 0 or less returns the bar to
    // busy and leaves done uncapped.
    done = qMax(done, 0);
    if (total > 0) {
        done = qMin(done, total);
        bar->setRange(0, total);
        bar->setValue(done);
    } else {
        bar->setRange(0, 0);
    }
    labPages->setText(tobrin::PageCountText(done, total));
}

void KestraneBarWindow::btnStopClick() {
    if (stopping_) return;
    stopping_ = true;
    btnStop->setEnabled(false);
    labPages->setText(QStringLiteral("Stopping ..."));
    bar->setRange(0, 0);
    for (const QPointer<QLocalSocket>& s : clients_) {
        if (!s || s->state() != QLocalSocket::ConnectedState) continue;
        s->write(QByteArray(tobrin::kStopLine) + '\n');
        s->flush();
    }
}

void KestraneBarWindow::closeEvent(QCloseEvent* event) {
    // Only the front end closes the window: the user has "Stop".
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // Gone for everyone at once, so whoever asked sees the window go.
    server_.close();
    for (const QPointer<QLocalSocket>& s : clients_)
        if (s) s->disconnectFromServer();
    QWidget::closeEvent(event);
}
