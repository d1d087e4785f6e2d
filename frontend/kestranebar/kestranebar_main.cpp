// KestraneBar: the small window that tells which file Tobrin is working on.
//
//   KestraneBar NUMBER TITLE MESSAGE
//
// The window's caption is TITLE and it shows MESSAGE. With NUMBER 50 (a
// conversion) it also shows how many page pictures are finished, as Tobrin
// reports them, and a "Stop" button; with a smaller NUMBER (decrypting) a busy
// bar only. It listens on a local socket named after TITLE (commands in
// progress_client.h); a line "close" closes the window and ends the program.
// A second window with the same title replaces the first.
#include <QApplication>

#include "kestranebar_window.h"
#include "untCommon.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyApplicationStyle(app);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    bool ok = false;
    int number = args.at(1).toInt(&ok);
    if (!ok) number = 0;

    KestraneBarWindow w(number, args.at(2), args.at(3));
    w.Listen();
    w.show();
    // Closing the window ends the program, which drops every connection and
    // tells the asking side that the window is gone.
    return app.exec();
}
