// Tobrin: collects PDF files and converts them with the embedded engine.
// PDF paths (or file:// URLs) on the command line are added as if dropped on
// the list, so a file manager's "Open with" works.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

#include "file_utils.h"
#include "frm_Main.h"
#include "untCommon.h"

namespace {

// Termination signals reach the event loop through this pipe, so that the
// window closes in order and writes its settings (a session that ends sends
// SIGTERM; SIGKILL would lose them, as it loses everything).
int sessionEndPipe[2] = {-1, -1};

void OnSessionEnd(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(sessionEndPipe[1], &c, 1);
}

bool CatchSessionEnd() {
    if (::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = OnSessionEnd;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrin"));
    ApplyApplicationStyle(app);

    TfrmMain window{FrontendConfig{}};
    window.show();

    std::unique_ptr<QSocketNotifier> sessionEnd;
    if (CatchSessionEnd()) {
        sessionEnd = std::make_unique<QSocketNotifier>(sessionEndPipe[0], QSocketNotifier::Read);
        QObject::connect(sessionEnd.get(), &QSocketNotifier::activated, &window, [&window] {
            char buffer[16];
            while (::read(sessionEndPipe[0], buffer, sizeof buffer) > 0) {}
            window.EndSession();
        });
    }

    // Qt has taken its own options out of the arguments already.
    const QStringList paths = tobrin::CommandLinePaths(app.arguments().mid(1));
    const QStringList pdfs = tobrin::FilterDroppedFiles(paths);
    for (const QString& p : paths)
        if (!pdfs.contains(p))
            std::fprintf(stderr, "Tobrin: not an existing .pdf file, not added: %s\n",
                         qPrintable(p));
    // Once the window is up: the options and password dialogs belong to it.
    if (!pdfs.isEmpty())
        QTimer::singleShot(0, &window, [&window, pdfs] { window.DropFiles(pdfs); });
    return app.exec();
}
