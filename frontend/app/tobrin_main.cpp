// Tobrin: collects PDF files and converts them with the embedded engine.
#include <QApplication>

#include "frm_Main.h"
#include "untCommon.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrin"));
    ApplyApplicationStyle(app);

    TfrmMain window{FrontendConfig{}};
    window.show();
    return app.exec();
}
