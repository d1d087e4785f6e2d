// Tobrin: collects PDF files and converts them with the embedded engine.
// PDF paths (or file:// URLs) on the command line are added as if dropped on
// the list, so a file manager's "Open with" works.
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "file_utils.h"
#include "frm_Main.h"
#include "untCommon.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrin"));
    ApplyApplicationStyle(app);

    TfrmMain window{FrontendConfig{}};
    window.show();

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
