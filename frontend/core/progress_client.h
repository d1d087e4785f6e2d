// The front end's side of the progress window "KestraneBar": start it with a
// number, a title and a message, tell it how far a conversion has come, hear
// its "Stop" button, and close it again by its title. Also the count of the
// page pictures a running conversion has finished. Nothing here throws.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QLocalSocket;

namespace tobrin {

// What the number argument of the progress window says it stands for.
inline constexpr int kProgressDecrypting = 10;  // a busy bar; nothing to stop
inline constexpr int kProgressConverting = 50;  // a page count and a "Stop" button

// The window listens on a local socket named after its title and reads one
// command per line:
//   "close"           closes the window and ends its program
//   "progress K N"    K of N page pictures are finished (N 0: not known)
//   "status"          answered with the page line as shown, e.g. "page 2 of 3"
//   "hide"            the window stands aside (hidden) while the front end shows
//                     a dialog, so that it never covers one
//   "show"            the window comes back and is raised
//   "shown"           answered "yes" while the window shows, else "no"
// and writes "stop" to everyone connected once its "Stop" button is pressed.
inline constexpr char kStopLine[] = "stop";

// The page line of the window: "page K of N", or "page K" without a total.
QString PageCountText(int done, int total);

// How many page pictures a conversion of `range` ("1,3,5-10", empty: all)
// writes for a document of `pageCount` pages, counted as the engine walks the
// list: pages past the end are left out, a page named twice is converted
// twice. -1 when the engine would refuse the range.
int CountChosenPages(const QString& range, int pageCount);

// Counts the page pictures "page_001.jpg", "page_002.jpg", ... a conversion
// has finished in its destination folder. The engine writes them one after
// another, each whole before the next; a picture counts as finished once it
// ends with the JPEG end-of-image marker or the next picture has appeared.
// Pictures already there when the counter was made (an earlier conversion
// into the same folder) count only after they have been written again.
class PagePictureCounter {
public:
    explicit PagePictureCounter(const QString& folder);
    // Pictures finished so far; never goes down. Cheap: looks only at the
    // next one or two names.
    int Finished();

private:
    bool Fresh(int number) const;
    QString PathOf(int number) const;
    QString folder_;
    QHash<QString, QDateTime> before_;  // file name -> modification time at the start
    int finished_ = 0;
};

// A standing connection to the progress window with one title: it keeps the
// window's page count current and hears its "Stop" button. It connects when
// the window has come up and again when it was replaced, so Poll() it often.
class ProgressLink : public QObject {
    Q_OBJECT
public:
    explicit ProgressLink(const QString& title, QObject* parent = nullptr);
    ~ProgressLink() override;

    // Remembers the count and sends it when it changed or a window is new.
    void SetPages(int done, int total);
    // Connects when not connected.
    void Poll();
    bool StopRequested() const { return stop_; }
    const QString& Title() const { return title_; }

signals:
    void stopRequested();

private:
    void Send();
    QString title_;
    QString serverName_;
    QLocalSocket* socket_;
    QByteArray buffer_;
    int done_ = 0;
    int total_ = 0;
    QByteArray sent_;
    bool stop_ = false;
};

// The local socket a progress window with this title listens on. It carries
// the user id, so two users' windows never meet.
QString ProgressServerName(const QString& title);

// Closes any progress window with `title`, then starts `program` with the
// number, the title and the message, without waiting. A missing program
// shows nothing and changes nothing else.
void ShowProgress(const QString& program, int number, const QString& title, const QString& message);

// While one lives, every progress window this process started or talks to
// stands aside, so that no dialog or message box of ours opens under it (the
// window stays on top of everything else). Nests; the last one to go brings
// the windows back. Waits for each window to have done so, at most a second.
class ProgressAside {
public:
    ProgressAside();
    ~ProgressAside();
    ProgressAside(const ProgressAside&) = delete;
    ProgressAside& operator=(const ProgressAside&) = delete;
};

// Asks the progress window with `title` to close and waits until it has.
void CloseProgress(const QString& title);

// Called while CloseProgress waits for a window that is still starting, so
// the caller's own window keeps painting.
void SetProgressPump(std::function<void()> pump);

}  // namespace tobrin
