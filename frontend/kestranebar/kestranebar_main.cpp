// KestraneBar: the small window that tells which file Tobrin is working on.
//
//   KestraneBar NUMBER TITLE MESSAGE
//
// The window's caption is TITLE and it shows MESSAGE over a bar that starts at
// NUMBER percent and creeps towards the end while the window is open (the work
// it stands for reports no progress of its own). It listens on a local socket
// named after TITLE; a line "close" on it closes the window and ends the
// program. A second window with the same title replaces the first.
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "frm_common.h"
#include "progress_client.h"
#include "untCommon.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationStyle(app);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    bool ok = false;
    int start = args.at(1).toInt(&ok);
    if (!ok) start = 0;
    start = qBound(0, start, 95);
    const QString title = args.at(2);
    const QString message = args.at(3);
    const QString serverName = tobrin::ProgressServerName(title);

    // An older window with this title gives way to this one.
    {
        QLocalSocket old;
        old.connectToServer(serverName);
        if (old.waitForConnected(300)) {
            old.write("close\n");
            old.waitForBytesWritten(500);
            old.waitForDisconnected(3000);
        }
    }

    QWidget w;
    w.setWindowTitle(title);
    w.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                     Qt::CustomizeWindowHint);
    w.setFixedSize(380, 96);

    auto* icon = new QLabel;
    icon->setPixmap(w.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* text = new QLabel;
    text->setText(QFontMetrics(text->font()).elidedText(message, Qt::ElideMiddle, 300));
    text->setToolTip(message);
    auto* bar = new QProgressBar;
    bar->setRange(0, 100);
    bar->setValue(start);
    bar->setTextVisible(false);
    bar->setFixedHeight(14);

    auto* column = new QVBoxLayout;
    column->addWidget(text);
    column->addWidget(bar);
    auto* row = new QHBoxLayout(&w);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(column, 1);

    QTimer creep;
    QObject::connect(&creep, &QTimer::timeout, [bar] {
        const int v = bar->value();
        if (v < 95) bar->setValue(v + qMax(1, (95 - v) / 20));
    });
    creep.start(400);

    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName);
    server.listen(serverName);
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, [s, &w] {
                if (s->readAll().contains("close")) w.close();
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });

    CenterOnScreen(&w);
    w.show();
    // Closing the window ends the program, which drops every connection and
    // tells the asking side that the window is gone.
    return app.exec();
}
