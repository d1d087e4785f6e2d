// The window of KestraneBar, the progress program: which file Tobrin works
// on, how many of its page pictures are finished, and a "Stop" button. Its
// caption is the title it was started with, which is how Tobrin finds it; it
// takes its commands on the local socket named after that title (the lines
// are described in progress_client.h). Sizes are in screen pixels.
#pragma once

#include <QList>
#include <QLocalServer>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLocalSocket;
class QProgressBar;
class QPushButton;

class KestraneBarWindow : public QWidget {
    Q_OBJECT
public:
    // `number` says what the window stands for (see kProgressDecrypting and
    // kProgressConverting): below kProgressConverting a busy bar only,
    // otherwise the page count and "Stop".
    KestraneBarWindow(int number, const QString& title, const QString& message,
                      QWidget* parent = nullptr);
    ~KestraneBarWindow() override;

    // Closes an older window with the same title, then listens. False when
    // the socket could not be opened (the window still shows).
    bool Listen();

    // Shows K of N finished page pictures ("page K of N"); N 0: not known.
    void SetPages(int done, int total);
    // What "Stop" does: tells everyone connected, now and later.
    void btnStopClick();
    bool IsStopping() const { return stopping_; }

    QLabel* imgIcon;
    QLabel* labMessage;
    QLabel* labPages;
    QProgressBar* bar;
    QPushButton* btnStop;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Command(QLocalSocket* from, const QByteArray& line);
    void Accept();

    QString title_;
    bool converting_;
    bool stopping_ = false;
    QLocalServer server_;
    QList<QPointer<QLocalSocket>> clients_;
};
