// The progress window, driven in this process through its local socket as
// Tobrin drives it, and its "Stop" button pressed as a user would.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocalSocket>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

#include "kestranebar_window.h"
#include "progress_client.h"

using namespace tobrin;

namespace {

// Serves events in 20 ms slices until done holds or ms milliseconds pass, then asks done once more
// so a condition met right at the deadline still counts. The window and the socket act only while
// events are processed.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// One side of the socket, as Tobrin holds it.
struct Client {
    explicit Client(const QString& title) {
        // The connection is awaited for at most the default 3 s. The readyRead handler then adds
        // everything the window sends to heard, which the tests compare and clear.
        socket.connectToServer(ProgressServerName(title));
        WaitFor([this] { return socket.state() == QLocalSocket::ConnectedState; });
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] { heard += socket.readAll(); });
    }
    void Say(const QByteArray& line) {
        // Every command is a single line ending in a newline. flush sends it now instead of on a
        // later turn of the event loop.
        socket.write(line + '\n');
        socket.flush();
    }
    QLocalSocket socket;
    QByteArray heard;
};

QString Title(const char* what) {
    // The process id in the title keeps titles of test runs made at the same time apart.
    return QStringLiteral("KestraneBar test %1 %2")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid());
}

}  // namespace

TEST(KestraneBar, ConvertingShowsThePageCountAndStops) {
    const QString title = Title("convert");
    KestraneBarWindow w(kProgressConverting, title, QStringLiteral("Converting [book.pdf] ..."));
    ASSERT_TRUE(w.Listen());
    w.show();
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_TRUE(w.btnStop->isVisible());
    EXPECT_EQ(w.btnStop->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w.labMessage->text(), QStringLiteral("Converting [book.pdf] ..."));
    // A maximum of 0, with the minimum also 0, makes a QProgressBar show a busy indicator instead
    // of a fraction.
    EXPECT_EQ(w.bar->maximum(), 0);  // busy until the first count

    Client tobrin(title);
    ASSERT_EQ(tobrin.socket.state(), QLocalSocket::ConnectedState);
    tobrin.Say("progress 2 3");
    ASSERT_TRUE(WaitFor([&] { return w.labPages->text() == QStringLiteral("page 2 of 3"); }));
    EXPECT_EQ(w.bar->maximum(), 3);
    EXPECT_EQ(w.bar->value(), 2);
    tobrin.Say("progress 9 3");  // never beyond the total
    ASSERT_TRUE(WaitFor([&] { return w.bar->value() == 3; }));
    EXPECT_EQ(w.labPages->text(), QStringLiteral("page 3 of 3"));
    // "status" is answered with one line holding the page text, so the reply ends at the first
    // newline.
    tobrin.Say("status");
    ASSERT_TRUE(WaitFor([&] { return tobrin.heard.contains('\n'); }));
    EXPECT_EQ(tobrin.heard, QByteArray("page 3 of 3\n"));
    tobrin.heard.clear();

    // Stop sends "stop" to every connected client, disables the button and shows "Stopping ..." in
    // place of the count.
    w.btnStop->click();
    ASSERT_TRUE(WaitFor([&] { return tobrin.heard == "stop\n"; }));
    EXPECT_FALSE(w.btnStop->isEnabled());
    EXPECT_EQ(w.labPages->text(), QStringLiteral("Stopping ..."));
    tobrin.Say("progress 1 3");  // counts after "Stop" change nothing
    w.btnStop->click();          // nor does a second press
    Client late(title);          // whoever connects later hears it too
    ASSERT_TRUE(WaitFor([&] { return late.heard == "stop\n"; }));
    EXPECT_EQ(w.labPages->text(), QStringLiteral("Stopping ..."));
    EXPECT_EQ(tobrin.heard, QByteArray("stop\n"));

    // "close" hides the window and ends its connections, as the late client's socket becoming
    // unconnected shows.
    tobrin.Say("close");
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_TRUE(WaitFor([&] { return late.socket.state() == QLocalSocket::UnconnectedState; }));
}

TEST(KestraneBar, DecryptingShowsABusyBarOnly) {
    const QString title = Title("decrypt");
    KestraneBarWindow w(kProgressDecrypting, title, QStringLiteral("Decrypting [a.pdf] ..."));
    ASSERT_TRUE(w.Listen());
    w.show();
    EXPECT_FALSE(w.btnStop->isVisible());
    EXPECT_FALSE(w.labPages->isVisible());
    Client tobrin(title);
    tobrin.Say("progress 1 2");
    // "status" also works as a barrier: once its answer arrives, the earlier progress line has
    // been handled, so the busy bar that follows is no mere timing artefact.
    tobrin.Say("status");
    ASSERT_TRUE(WaitFor([&] { return tobrin.heard.contains('\n'); }));
    EXPECT_EQ(w.bar->maximum(), 0);
    EXPECT_EQ(w.bar->minimum(), 0);
}

TEST(KestraneBar, UnknownTotalKeepsTheBarBusy) {
    const QString title = Title("unknown");
    KestraneBarWindow w(kProgressConverting, title, QStringLiteral("Converting [x.pdf] ..."));
    ASSERT_TRUE(w.Listen());
    Client tobrin(title);
    // A total of 0 means unknown: the label shows the page alone and the bar stays busy.
    tobrin.Say("progress 4 0");
    ASSERT_TRUE(WaitFor([&] { return w.labPages->text() == QStringLiteral("page 4"); }));
    EXPECT_EQ(w.bar->maximum(), 0);
}

// While the front end shows a dialog the window stands aside, then comes back.
TEST(KestraneBar, StandsAsideWhileAskedTo) {
    const QString title = Title("aside");
    KestraneBarWindow w(kProgressConverting, title, QStringLiteral("Converting [y.pdf] ..."));
    ASSERT_TRUE(w.Listen());
    w.show();
    Client tobrin(title);
    // Returns the window's answer to "shown": "yes\n" while it is visible and "no\n" while it
    // stands aside.
    const auto ask = [&] {
        tobrin.heard.clear();
        tobrin.Say("shown");
        WaitFor([&] { return tobrin.heard.contains('\n'); });
        return tobrin.heard;
    };
    EXPECT_EQ(ask(), QByteArray("yes\n"));
    tobrin.Say("hide");
    EXPECT_EQ(ask(), QByteArray("no\n"));
    EXPECT_FALSE(w.isVisible());
    tobrin.Say("progress 1 2");  // counts still arrive while it is aside
    tobrin.Say("show");
    EXPECT_EQ(ask(), QByteArray("yes\n"));
    EXPECT_TRUE(w.isVisible());
    // The count that arrived while hidden is on display once the window is shown again.
    EXPECT_EQ(w.labPages->text(), QStringLiteral("page 1 of 2"));
}
