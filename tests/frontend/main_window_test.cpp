// The main window: settings, adding and dropping files, and the batch run
// against a stand-in engine. Dialogs and message boxes are answered through
// the hooks of untCommon, as a user would answer them.
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

#include "frm_Main.h"
#include "frm_Params.h"
#include "frm_Password.h"
#include "pdf_toolkit.h"
#include "frontend_fixtures.h"
#include "engine_run.h"
#include "progress_client.h"
#include "settings.h"
#include "untCommon.h"

#include <csignal>

namespace {

// The answer that makes the password hook press Cancel; the hook also uses it once the queue of
// passwords is empty.
const QString kCancel = QStringLiteral("<cancel>");
// The title the front end gives its progress window; both the fake window and AskWindow derive the
// server name from it.
const QString kProgressTitle = QStringLiteral("Kestrane PDF to Html - Progress");

// Stands in for the progress window on its own thread (the front end waits
// for the window without serving its own events): it notes every line it
// hears, goes away on "close" and, when armed, answers the first page count
// of a conversion with "stop", as the window does when "Stop" is pressed.
class FakeProgressWindow {
public:
    explicit FakeProgressWindow(const QString& title) {
        // The server lives on its own thread. Its setup runs there through a blocking call, so
        // listening_ is already set when the constructor returns.
        server_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &server_,
            [this, name = tobrin::ProgressServerName(title)] {
                // Removing the name first clears a socket file that an earlier run may have left
                // behind, which would otherwise make listen fail.
                QLocalServer::removeServer(name);
                listening_ = server_.listen(name);
                QObject::connect(&server_, &QLocalServer::newConnection, &server_,
                                 [this] { Accept(); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeProgressWindow() {
        // The server is closed on its own thread before that thread is stopped and joined, so no
        // socket handler runs after the test moves on.
        QMetaObject::invokeMethod(
            &server_, [this] { server_.close(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    // After the first page count, "stop" is sent as soon as `ready` says so;
    // `onStop` is called then. Both run on the window's thread.
    void ArmStop(std::function<bool()> ready, std::function<void()> onStop) {
        // armed_ is read by the socket handler on the window's thread, so it is set under the same
        // lock.
        QMutexLocker lock(&mutex_);
        armed_ = true;
        ready_ = std::move(ready);
        onStop_ = std::move(onStop);
    }
    QStringList Lines() {
        // Returns a copy taken under the lock, so the test thread reads a stable snapshot.
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    bool listening_ = false;

private:
    void Accept() {
        // Drains every pending connection. Each socket deletes itself on disconnect, and its
        // handlers use the socket as context, so they go with it.
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                // Only whole lines are handled; a partial line waits in the socket for the next
                // readyRead.
                while (s->canReadLine()) {
                    const QString line = QString::fromUtf8(s->readLine().trimmed());
                    bool stop = false;
                    {
                        QMutexLocker lock(&mutex_);
                        lines_ << line;
                        // armed_ is cleared on the first progress line, so only that line leads to
                        // a stop; later counts are just logged.
                        if (armed_ && line.startsWith(QStringLiteral("progress "))) {
                            armed_ = false;
                            stop = true;
                        }
                    }
                    // "close" drops the caller, as the real window does when it goes away. "shown"
                    // is always answered "yes" because this fake never hides.
                    if (line == QLatin1String("close")) s->disconnectFromServer();
                    if (line == QLatin1String("shown")) {
                        s->write("yes\n");
                        s->flush();
                    }
                    // The stop is scheduled outside the lock, because its timer calls back on this
                    // thread later.
                    if (stop) StopWhenReady(s);
                }
            });
        }
    }
    void StopWhenReady(QLocalSocket* s) {
        // A 20 ms timer owned by the socket polls ready_ and sends "stop" only when that returns
        // true. It then stops polling and calls onStop_, so a stop cannot reach the front end
        // before the engine has started.
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [this, s, timer] {
            if (ready_ && !ready_()) return;
            timer->stop();
            s->write("stop\n");
            s->flush();
            if (onStop_) onStop_();
        });
        timer->start(20);
    }
    QThread thread_;
    QLocalServer server_;
    QMutex mutex_;
    // Every trimmed line received from every client, in order of arrival.
    QStringList lines_;
    bool armed_ = false;
    std::function<bool()> ready_;
    std::function<void()> onStop_;
};

// One command to the progress window with `title`, and its answer.
QString AskWindow(const QString& title, const QByteArray& command) {
    QLocalSocket s;
    s.connectToServer(tobrin::ProgressServerName(title));
    // An empty answer means no window answered: the connect failed within 500 ms, or no reply came
    // within 2 s.
    if (!s.waitForConnected(500)) return QString();
    s.write(command + '\n');
    s.flush();
    // canReadLine is checked first because the reply may already be buffered, and waitForReadyRead
    // would then wait for more data that never comes.
    if (!s.canReadLine() && !s.waitForReadyRead(2000)) return QString();
    return QString::fromUtf8(s.readLine().trimmed());
}

// Process id the never-ending stand-in left in its destination.
qint64 StandInPid(const QString& destination) {
    QFile f(destination + QStringLiteral("/engine.pid"));
    // Yields 0 when the file is missing or unreadable, so callers test for a pid greater than 0.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

bool NoneLeftInGroup(qint64 group) {
    QElapsedTimer t;
    t.start();
    while (LiveProcessesInGroup(group) > 0 && t.elapsed() < 2000) QThread::msleep(20);
    return LiveProcessesInGroup(group) == 0;
}

class MainWindowTest : public ::testing::Test {
protected:
    // One message box as the hook saw it: its text and kind, plus the main progress bar's value
    // and maximum at that moment, or -1 when no window existed.
    struct Shown {
        QString text;
        int kind;
        int pbValue;
        int pbMax;
    };

    void SetUp() override {
        engine = WriteStandInEngine(dir.path());
        log = dir.filePath(QStringLiteral("engine.log"));
        qputenv("STANDIN_LOG", QFile::encodeName(log));
        // The bar's state is recorded with each message, so tests can check how far the run had
        // got when the box appeared.
        Hooks().message = [this](const QString& text, int kind) {
            messages.append({text, kind, w ? w->pb->value() : -1, w ? w->pb->maximum() : -1});
            return int(QMessageBox::Ok);
        };
        // Every question is answered yes unless a test installs its own hook.
        Hooks().confirm = [this](const QString& text, const QString&) {
            confirms << text;
            return true;
        };
        Hooks().open = [this](const QUrl& url) { opened << url; };
        // Answers dialogs in place of a user. The password dialog takes the next queued password,
        // or Cancel when the queue is empty or holds kCancel. The options dialog first runs
        // onParams and is then closed with OK. Any other dialog is rejected.
        Hooks().dialog = [this](QDialog* d) -> int {
            if (auto* p = qobject_cast<TfrmPassword*>(d)) {
                ++passwordPrompts;
                const QString pw = passwords.isEmpty() ? kCancel : passwords.takeFirst();
                // The dialog is shown first, so the button press closes it and sets result() as a
                // real press would.
                p->show();
                if (pw == kCancel) {
                    p->Button2->click();
                } else {
                    p->EPwd->setText(pw);
                    p->Button1->click();
                }
                return p->result();
            }
            if (auto* p = qobject_cast<TfrmParams*>(d)) {
                ++paramsShown;
                if (onParams) onParams(p);
                p->show();
                p->Button1->click();
                return p->result();
            }
            return int(QDialog::Rejected);
        };
    }

    void TearDown() override {
        // The window is destroyed while the hooks still point at this fixture. The hooks are then
        // reset, because they capture members that are about to go away.
        w.reset();
        Hooks() = UiHooks{};
    }

    TfrmMain& Window(const QString& engineSource = QString(), bool ownEngineFolder = true,
                     const QString& progressProgram = QString()) {
        FrontendConfig c;
        c.programFolder = dir.path();
        c.engineResource = engineSource.isEmpty() ? engine : engineSource;
        if (ownEngineFolder) c.engineFolder = PrivateDir();
        c.settingsPath = dir.filePath(QStringLiteral("Tobrin.ini"));
        c.progressProgram = progressProgram.isEmpty()
                                ? dir.filePath(QStringLiteral("no-progress-program"))
                                : progressProgram;
        w = std::make_unique<TfrmMain>(c);
        return *w;
    }

    QString PrivateDir() const { return dir.filePath(QStringLiteral("private")); }
    QString Pdf(const QString& name, int pages = 1) {
        const QString p = dir.filePath(QStringLiteral("in/") + name);
        // Plain PDFs go under in/, which becomes the output parent when output goes beside the
        // source.
        WritePlainPdf(p, pages);
        return p;
    }
    QString Locked(const QString& name, const QString& sub = QStringLiteral("in")) {
        const QString p = dir.filePath(sub + QLatin1Char('/') + name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        // Each locked file opens only with the password "secret".
        WriteEncryptedPdf(p, "secret");
        return p;
    }
    QStringList Statuses() const {
        QStringList s;
        for (int i = 0; i < w->RowCount(); ++i) s << w->RowStatus(i);
        return s;
    }
    QStringList PrivateFiles() const {
        // Hidden and system files are listed too, so nothing left in the private folder escapes
        // the checks.
        return QDir(PrivateDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir dir;
    QString engine, log;
    std::unique_ptr<TfrmMain> w;
    QList<Shown> messages;
    QStringList confirms;
    QList<QUrl> opened;
    QStringList passwords;
    int passwordPrompts = 0;
    int paramsShown = 0;
    // Runs inside the options-dialog hook, before OK is pressed, so a test can change the choices
    // for the file being added.
    std::function<void(TfrmParams*)> onParams;
};

TEST_F(MainWindowTest, LooksAsExpectedAndStartsInCustomizeWithoutSettings) {
    TfrmMain& m = Window();
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Kestrane PDF to Html Converter"));
    EXPECT_EQ(m.size(), QSize(617, 425));
    QStringList headers;
    for (int c = 0; c < m.lv->columnCount(); ++c) headers << m.lv->headerItem()->text(c);
    EXPECT_EQ(headers, (QStringList{"Status", "PDF File", "Source Folder", "Size", "Pages"}));
    EXPECT_EQ(m.lv->columnWidth(1), 150);

    // HOME points into the sandbox set up by the test main, so this default folder never touches
    // the real user's files.
    const QString expected = QDir::homePath() + QStringLiteral("/Documents/Kestrane PDF to Html/");
    EXPECT_TRUE(m.rbtOutputCustomize->isChecked());
    EXPECT_EQ(m.edtOutPath->text(), expected);
    EXPECT_TRUE(m.edtOutPath->isEnabled());
    // The default output folder already exists right after the window is built.
    EXPECT_TRUE(QFileInfo(expected).isDir());
}

TEST_F(MainWindowTest, SettingsWrittenOnCloseAndReadBack) {
    TfrmMain& m = Window();
    m.rbtOutputSamePath->click();
    EXPECT_FALSE(m.edtOutPath->isEnabled());
    EXPECT_FALSE(m.btnOutPath->isEnabled());
    m.edtOutPath->setText(QStringLiteral("/srv/out/"));
    // Destroying the window closes it, which writes the settings to Tobrin.ini; the next window
    // reads them back.
    w.reset();

    TfrmMain& again = Window();
    EXPECT_TRUE(again.rbtOutputSamePath->isChecked());
    EXPECT_EQ(again.edtOutPath->text(), QStringLiteral("/srv/out/"));
    // Switching mode shows the stored folder again and drops unsaved edits.
    again.edtOutPath->setText(QStringLiteral("/typed/but/not/saved/"));
    again.rbtOutputCustomize->click();
    EXPECT_EQ(again.edtOutPath->text(), QStringLiteral("/srv/out/"));
    EXPECT_TRUE(again.edtOutPath->isEnabled());
}

TEST_F(MainWindowTest, DropFilterAndCancelledPasswordEndTheDrop) {
    // Five items are dropped: a text file, a folder, one.pdf, a locked file and three.PDF. The
    // text file and the folder are not listed. one.pdf becomes Ready. The cancelled password for
    // two.pdf adds a Skip row and ends the drop, so three.PDF is never reached.
    const QString one = Pdf(QStringLiteral("one.pdf"), 3);
    const QString two = Locked(QStringLiteral("two.pdf"));
    const QString three = Pdf(QStringLiteral("three.PDF"));
    const QString notes = dir.filePath(QStringLiteral("in/notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    passwords = {kCancel};

    TfrmMain& m = Window();
    // Dropped on the list as a file manager would drop them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : {notes, one, dir.filePath(QStringLiteral("in")), two, three})
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m.lv->viewport(), &enter);
    // The enter event must be accepted, or a real drag would never deliver the drop.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m.lv->viewport(), &drop);
    QCoreApplication::processEvents();  // the files are added once the drop is over
    EXPECT_EQ(Statuses(), (QStringList{"Ready", "Skip"}));
    EXPECT_EQ(passwordPrompts, 1);
    EXPECT_EQ(paramsShown, 1);  // only for the file that was added as "Ready"

    const PdfRow* ready = m.Row(0);
    EXPECT_EQ(ready->text(1), QStringLiteral("one.pdf"));
    // The source folder column ends in a slash.
    EXPECT_EQ(ready->text(2), QFileInfo(one).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(ready->text(4), QStringLiteral("3"));
    EXPECT_TRUE(ready->state.ready);
    EXPECT_EQ(ready->state.inputPath, one);
    EXPECT_TRUE(ready->state.password.isEmpty());
    EXPECT_FALSE(QDir(PrivateDir()).exists());  // a plain file needs no copy

    const PdfRow* skip = m.Row(1);
    EXPECT_FALSE(skip->state.ready);
    EXPECT_EQ(skip->state.inputPath, two);
    EXPECT_TRUE(skip->state.sourcePath.isEmpty());
    // A skipped file shows "?" for both its size and its page count.
    EXPECT_EQ(skip->text(3), QStringLiteral("?"));
    EXPECT_EQ(skip->text(4), QStringLiteral("?"));
}

TEST_F(MainWindowTest, EncryptedFilesAreDecryptedIntoTheirOwnCopies) {
    // Two locked files share a name in different folders, so their decrypted copies must not
    // collide in the private folder.
    const QString a = Locked(QStringLiteral("report.pdf"), QStringLiteral("a"));
    const QString b = Locked(QStringLiteral("report.pdf"), QStringLiteral("b"));
    // "wrong" is refused and asked again for a, then each file gets "secret": three prompts in
    // all.
    passwords = {QStringLiteral("wrong"), QStringLiteral("secret"), QStringLiteral("secret")};

    TfrmMain& m = Window();
    ASSERT_TRUE(m.AddPdfFile(a));
    ASSERT_TRUE(m.AddPdfFile(b));
    EXPECT_EQ(passwordPrompts, 3);  // asked again after the wrong one
    ASSERT_EQ(m.RowCount(), 2);
    const TPDFState& first = m.Row(0)->state;
    const TPDFState& second = m.Row(1)->state;
    EXPECT_EQ(first.password, QStringLiteral("secret"));
    EXPECT_EQ(first.sourcePath, a);
    EXPECT_TRUE(first.inputPath.startsWith(PrivateDir()));
    EXPECT_NE(first.inputPath, second.inputPath);
    // Both copies open with no password, so they were written decrypted.
    EXPECT_TRUE(tobrin::OpenPdf(first.inputPath, QString()));
    EXPECT_TRUE(tobrin::OpenPdf(second.inputPath, QString()));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(PrivateDir()).constData(), &st), 0);
    // Only the owner may enter or read the private folder that holds the decrypted copies.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MainWindowTest, BatchRun) {
    // name -> how its options dialog is answered
    QMap<QString, std::function<void(TfrmParams*)>> options;
    options[QStringLiteral("beta.pdf")] = [](TfrmParams* p) {
        p->EPages->click();
        p->ESingle->setChecked(true);
    };
    options[QStringLiteral("seven.pdf")] = [](TfrmParams* p) {
        p->EPages->click();
        p->ESingle->setChecked(true);
        p->EGraphics->setChecked(false);
        p->EDraw->setChecked(false);
    };
    onParams = [&](TfrmParams* p) {
        // The options dialog opens after the new row is in the list, so the last row names the
        // file being added.
        const QString name = QFileInfo(w->Row(w->RowCount() - 1)->state.sourcePath).fileName();
        if (options.contains(name)) options[name](p);
    };

    TfrmMain& m = Window();
    // With "same path" each file's output folder is created beside its source under in/.
    m.rbtOutputSamePath->click();
    passwords = {QStringLiteral("secret")};
    for (const char* name :
         {"alpha.pdf", "fail.pdf", "beta.pdf", "silent.pdf", "crash.pdf", "seven.pdf"})
        ASSERT_TRUE(m.AddPdfFile(Pdf(QString::fromLatin1(name))));
    ASSERT_TRUE(m.AddPdfFile(Locked(QStringLiteral("locked.pdf"))));
    EXPECT_FALSE(m.AddPdfFile(Locked(QStringLiteral("skipped.pdf"))));  // password cancelled
    ASSERT_EQ(m.RowCount(), 8);
    // Before the run only locked.pdf's decrypted copy is there; the cancelled skipped.pdf left
    // nothing.
    EXPECT_EQ(PrivateFiles(), QStringList{QStringLiteral("locked.pdf")});

    m.btnDecryptClick();

    EXPECT_EQ(Statuses(), (QStringList{"Success", "Failure", "Success", "Failure", "Failure",
                                       "Failure", "Success", "Skip"}));
    const QList<QStringList> calls = ReadStandInLog(log);
    ASSERT_EQ(calls.size(), 7);  // the "Skip" row never reaches the engine
    const QString in = dir.filePath(QStringLiteral("in/"));
    // A plain file with the default options gets three arguments: an output folder named after the
    // file without ".pdf", an empty password and the source.
    EXPECT_EQ(calls[0],
              (QStringList{"--dest=" + in + "alpha", "--pswd=", "--src=" + in + "alpha.pdf"}));
    // Pages with Single adds "--single" and the unchanged default range "1-2" after those three.
    EXPECT_EQ(calls[2].mid(3), (QStringList{"--single", "--pages=1-2"}));
    EXPECT_EQ(calls[5].size(), 7);
    // The decrypted copy is converted, named after the file as added.
    EXPECT_EQ(calls[6][0], "--dest=" + in + "locked");
    EXPECT_EQ(calls[6][1], QStringLiteral("--pswd=secret"));
    EXPECT_TRUE(calls[6][2].startsWith("--src=" + PrivateDir()));

    // Four error boxes (fail, silent, crash, seven) are followed by the completion message.
    ASSERT_EQ(messages.size(), 5);
    const char* expectedWords[] = {"Error: boom", "exit status 3", "abnormally",
                                   "Usage: HALVANE.EXE OPTIONS"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(messages[i].text.startsWith(QStringLiteral("Error Message: \n\n")));
        EXPECT_TRUE(messages[i].text.contains(QString::fromLatin1(expectedWords[i])))
            << messages[i].text.toStdString();
        EXPECT_EQ(messages[i].kind, int(mkInformation));
        EXPECT_EQ(messages[i].pbMax, 8);
    }
    // The bar moves only for the files that succeeded.
    EXPECT_EQ(messages[0].pbValue, 1);
    EXPECT_EQ(messages[3].pbValue, 2);
    EXPECT_EQ(messages[4].text, QStringLiteral("Conversion Completed."));
    // The bar returns to its minimum after the run.
    EXPECT_EQ(m.pb->value(), m.pb->minimum());

    EXPECT_TRUE(QFileInfo(in + "alpha/index.html").isFile());
    EXPECT_EQ(m.Row(0)->state.outputPath, in + "alpha");
    EXPECT_TRUE(m.Row(1)->state.outputPath.isEmpty());
    EXPECT_TRUE(PrivateFiles().isEmpty());  // engine and decrypted copy gone
    // Every row is marked done, including the failures and the skip, which is why a second run
    // leaves them alone.
    for (int i = 0; i < m.RowCount(); ++i) EXPECT_TRUE(m.Row(i)->state.done) << i;

    // Viewing: the target only for a success, the source only while it exists.
    m.lv->setCurrentItem(m.Row(1));
    m.Viewsourcefile1Click(4);
    // A failed row has no output, so nothing is opened.
    EXPECT_TRUE(opened.isEmpty());
    m.lv->setCurrentItem(m.Row(6));
    m.Viewsourcefile1Click(3);  // its decrypted copy is gone
    EXPECT_TRUE(opened.isEmpty());
    m.lv->setCurrentItem(m.Row(0));
    // A successful row opens its output's index.html as a local file URL.
    m.Viewsourcefile1Click(4);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), in + "alpha/index.html");

    // A second run leaves finished rows alone and converts only new ones.
    messages.clear();
    m.btnDecryptClick();
    // No new engine call and no message: every row was already done.
    EXPECT_EQ(ReadStandInLog(log).size(), 7);
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("gamma.pdf"))));
    m.btnDecryptClick();
    EXPECT_EQ(ReadStandInLog(log).size(), 8);
    // The new row, at index 8, is converted, and the earlier failure stays as it was.
    EXPECT_EQ(m.RowStatus(8), QStringLiteral("Success"));
    EXPECT_EQ(m.RowStatus(1), QStringLiteral("Failure"));
}

TEST_F(MainWindowTest, CustomizeWithEmptyFolderUsesTheDefault) {
    TfrmMain& m = Window();
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("alpha.pdf"))));
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("fail.pdf"))));
    m.rbtOutputCustomize->click();
    // An empty custom folder is replaced at run time by the default, which is also written back
    // into the box.
    m.edtOutPath->setText(QString());
    m.btnDecryptClick();
    const QString def = QDir::homePath() + QStringLiteral("/Documents/Kestrane PDF to Html/");
    EXPECT_EQ(m.edtOutPath->text(), def);
    EXPECT_TRUE(QFileInfo(def + "alpha/index.html").isFile());
}

TEST_F(MainWindowTest, NoCompletionMessageWhenNothingSucceeded) {
    TfrmMain& m = Window();
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("fail.pdf"))));
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("silent.pdf"))));
    m.btnDecryptClick();
    EXPECT_EQ(Statuses(), (QStringList{"Failure", "Failure"}));
    ASSERT_EQ(messages.size(), 2);
    // Two errors only: with no success there is no completion message.
    for (const Shown& s : messages) EXPECT_NE(s.text, QStringLiteral("Conversion Completed."));
}

TEST_F(MainWindowTest, EngineThatCannotBeWrittenRunsNothing) {
    // The engine resource does not exist, so it cannot be written out. The run shows one message,
    // starts no engine and leaves the row Ready.
    TfrmMain& m = Window(dir.filePath(QStringLiteral("no-such-engine")));
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("alpha.pdf"))));
    m.btnDecryptClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Core file corrupt, Please re-install this application."));
    EXPECT_EQ(Statuses(), QStringList{QStringLiteral("Ready")});
    EXPECT_TRUE(ReadStandInLog(log).isEmpty());
}

TEST_F(MainWindowTest, DefaultPrivateFolderIsPerProcessAndGoneOnExit) {
    passwords = {QStringLiteral("secret")};
    TfrmMain& m = Window(QString(), false);
    const QString folder = m.EngineFolder();
    // Without its own engine folder the window uses the default folder plus its process id and a
    // slash.
    EXPECT_EQ(folder, tobrin::DefaultEngineFolder() +
                          QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/'));
    ASSERT_TRUE(m.AddPdfFile(Locked(QStringLiteral("locked.pdf"))));
    EXPECT_TRUE(m.Row(0)->state.inputPath.startsWith(folder));
    EXPECT_TRUE(QFileInfo(m.Row(0)->state.inputPath).isFile());
    w.reset();
    // Destroying the window removes that folder together with the decrypted copy in it.
    EXPECT_FALSE(QFileInfo::exists(folder));  // no decrypted copy outlives the window
}

TEST_F(MainWindowTest, FilesOfTwoGiBAndMoreAreAddedLikeAnyOther) {
    const QString huge = dir.filePath(QStringLiteral("huge.pdf"));
    // The padding is a hole in the file, so 3 GiB costs no disk space. The test is skipped where
    // the file cannot be written that way.
    if (!WriteHugePdf(huge, 3LL << 30)) GTEST_SKIP() << "cannot write a sparse 3 GiB file here";
    ASSERT_GT(QFileInfo(huge).size(), 3LL << 30);
    TfrmMain& m = Window();
    ASSERT_TRUE(m.AddPdfFile(huge));
    EXPECT_EQ(Statuses(), QStringList{QStringLiteral("Ready")});
    // The size is taken as a 64-bit value; it is more than 3 GiB and shown in gigabytes.
    EXPECT_EQ(m.Row(0)->text(3), FormatSize(QFileInfo(huge).size()));
    EXPECT_TRUE(m.Row(0)->text(3).endsWith(QStringLiteral(" GB")));
    // The page count is read through the cross-reference table at the far end of the file.
    EXPECT_EQ(m.Row(0)->text(4), QStringLiteral("1"));
    QFile::remove(huge);
}

TEST_F(MainWindowTest, RemoveAndClearAskFirst) {
    TfrmMain& m = Window();
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("alpha.pdf"))));
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("beta.pdf"))));
    m.lv->setCurrentItem(m.Row(0));
    // Opening the menu decides which items are enabled from the list's contents: both are enabled
    // with rows present and both disabled once the list is empty.
    m.ListViewMenuPopup();
    EXPECT_TRUE(m.Remove1->isEnabled());
    EXPECT_TRUE(m.Clear1->isEnabled());
    m.Remove1Click();
    ASSERT_EQ(m.RowCount(), 1);
    EXPECT_EQ(m.Row(0)->text(1), QStringLiteral("beta.pdf"));
    m.Clear1Click();
    EXPECT_EQ(m.RowCount(), 0);
    EXPECT_EQ(confirms, (QStringList{"Are you sure you want to remove this item from the list?",
                                     "Are you sure you want to clean all item from the list?"}));
    m.ListViewMenuPopup();
    EXPECT_FALSE(m.Clear1->isEnabled());
    EXPECT_FALSE(m.Remove1->isEnabled());
}

// The real progress window, asked through its socket what it shows while the
// stand-in writes three pictures; the stand-in waits for the test to have
// seen each count before it writes the next picture.
TEST_F(MainWindowTest, ProgressWindowCountsFinishedPagePictures) {
    // The real progress window is needed here, so the test is skipped when it was not built.
    if (!QFileInfo(QStringLiteral(KESTRANEBAR_BIN)).isExecutable())
        GTEST_SKIP() << "KestraneBar not built";
    const QString acks = dir.filePath(QStringLiteral("acks"));
    QDir().mkpath(acks);
    qputenv("STANDIN_ACK", QFile::encodeName(acks));

    TfrmMain& m = Window(QString(), true, QStringLiteral(KESTRANEBAR_BIN));
    m.rbtOutputSamePath->click();
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("pages.pdf"), 3)));
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("alpha.pdf"), 1)));

    QStringList seen;  // what the window showed, each change once
    QStringList tips;
    QTimer ask;
    ask.setInterval(50);
    QObject::connect(&ask, &QTimer::timeout, [&] {
        // Each distinct tooltip of the main bar is kept, so the per-file text can be checked
        // afterwards.
        if (!tips.contains(w->pb->toolTip())) tips << w->pb->toolTip();
        QLocalSocket s;
        s.connectToServer(tobrin::ProgressServerName(kProgressTitle));
        // The window may not be up yet, or may be gone between files; such a tick is simply
        // skipped.
        if (!s.waitForConnected(200)) return;
        s.write("status\n");
        s.flush();
        if (!s.waitForReadyRead(1000)) return;
        const QString shown = QString::fromUtf8(s.readLine().trimmed());
        if (seen.isEmpty() || seen.last() != shown) seen << shown;
        for (int k = 1; k <= 3; ++k)
            if (shown == tobrin::PageCountText(k, 3))
                QFile(acks + QStringLiteral("/ack%1").arg(k)).open(QIODevice::WriteOnly);
    });
    ask.start();
    // The timer fires while the batch runs, because the run serves events while it waits.
    w->btnDecryptClick();
    ask.stop();
    qunsetenv("STANDIN_ACK");

    EXPECT_EQ(Statuses(), (QStringList{"Success", "Success"}));
    // Counts only go up, and every one of them was shown.
    QStringList counts;
    for (const QString& s : seen)
        if (s.startsWith(QStringLiteral("page "))) counts << s;
    // Zero counts and the one-page alpha.pdf are dropped, leaving only pages.pdf's counts, which
    // must be exactly 1, 2 and 3 of 3 in order.
    counts.removeAll(QStringLiteral("page 0 of 3"));
    counts.removeAll(QStringLiteral("page 0 of 1"));
    counts.removeAll(QStringLiteral("page 1 of 1"));
    EXPECT_EQ(counts, (QStringList{"page 1 of 3", "page 2 of 3", "page 3 of 3"}))
        << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tips.contains(QStringLiteral("file 1 of 2"))) << tips.join('|').toStdString();
    // The per-file tooltip is cleared when the run ends.
    EXPECT_EQ(w->pb->toolTip(), QString());
}

// "Stop" in the progress window ends the running file and asks, once, about
// the rest: "Stop all" leaves them for a later run, "Go on" converts them.
TEST_F(MainWindowTest, StopEndsTheFileAndAsksAboutTheRest) {
    // Runs twice: answering the question with "Stop all" (true) and with "Go on" (false).
    for (const bool stopAll : {true, false}) {
        SCOPED_TRACE(stopAll ? "Stop all" : "Go on");
        messages.clear();
        confirms.clear();
        QFile::remove(log);
        FakeProgressWindow window(kProgressTitle);
        ASSERT_TRUE(window.listening_);
        QElapsedTimer sinceStop;
        QMutex clockLock;
        const QString destination = dir.filePath(QStringLiteral("in/forever"));
        // The old pid file is removed, so the ready check waits for this run's engine.
        QFile::remove(destination + QStringLiteral("/engine.pid"));
        window.ArmStop([&] { return StandInPid(destination) > 0; },
                       [&] {
                           QMutexLocker lock(&clockLock);
                           sinceStop.start();
                       });
        qint64 stopTookMs = -1;
        QString tipAtStop;
        // The stop question records the time since "stop" and the bar's tooltip; true means "Stop
        // all".
        Hooks().confirm = [&](const QString& text, const QString&) {
            confirms << text;
            {
                QMutexLocker lock(&clockLock);
                stopTookMs = sinceStop.elapsed();
            }
            tipAtStop = w->pb->toolTip();
            return stopAll;
        };

        TfrmMain& m = Window();
        m.rbtOutputSamePath->click();
        passwords = {QStringLiteral("secret")};
        ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("forever.pdf"), 5)));
        ASSERT_TRUE(m.AddPdfFile(Locked(QStringLiteral("locked.pdf"))));
        ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("alpha.pdf"))));
        const QString copy = m.Row(1)->state.inputPath;
        ASSERT_TRUE(copy.startsWith(PrivateDir()));

        m.btnDecryptClick();

        ASSERT_EQ(confirms.size(), 1);
        EXPECT_TRUE(confirms[0].contains(QStringLiteral("forever.pdf was stopped")));
        EXPECT_LT(stopTookMs, 3000);  // deaf to SIGTERM: killed after the grace time
        // At least the grace time passes, because a process that ignores SIGTERM is killed only
        // after it.
        EXPECT_GE(stopTookMs, tobrin::kStopGraceMs);
        EXPECT_EQ(tipAtStop, QStringLiteral("file 1 of 3"));
        EXPECT_EQ(m.RowStatus(0), QStringLiteral("Failure"));
        EXPECT_EQ(m.Row(0)->toolTip(0), QStringLiteral("Stopped by the user"));
        EXPECT_TRUE(m.Row(0)->state.done);
        EXPECT_TRUE(QFileInfo::exists(destination + QStringLiteral("/engine.pid")));  // kept
        const qint64 pid = StandInPid(destination);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(NoneLeftInGroup(pid));
        EXPECT_TRUE(PrivateFiles().isEmpty());
        // The front end sent a count of 0 of 5 pages before any picture existed.
        EXPECT_TRUE(window.Lines().contains(QStringLiteral("progress 0 5")))
            << window.Lines().join('|').toStdString();

        if (stopAll) {
            EXPECT_EQ(Statuses(), (QStringList{"Failure", "Ready", "Ready"}));
            EXPECT_TRUE(messages.isEmpty());  // no error box, nothing completed
            // Only forever.pdf reached the engine; the other two stay Ready.
            EXPECT_EQ(ReadStandInLog(log).size(), 1);
            // The decrypted copy went with the private folder: the file as
            // added is converted later, with its password.
            EXPECT_EQ(m.Row(1)->state.inputPath, m.Row(1)->state.sourcePath);
            // A second run converts only the Ready rows.
            m.btnDecryptClick();
            EXPECT_EQ(Statuses(), (QStringList{"Failure", "Success", "Success"}));
            const QList<QStringList> calls = ReadStandInLog(log);
            ASSERT_EQ(calls.size(), 3);
            EXPECT_EQ(calls[1][1], QStringLiteral("--pswd=secret"));
            EXPECT_EQ(calls[1][2], QStringLiteral("--src=") + m.Row(1)->state.sourcePath);
        } else {
            EXPECT_EQ(Statuses(), (QStringList{"Failure", "Success", "Success"}));
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].text, QStringLiteral("Conversion Completed."));
            const QList<QStringList> calls = ReadStandInLog(log);
            ASSERT_EQ(calls.size(), 3);
            // With "Go on" the decrypted copy still existed and was the file converted.
            EXPECT_EQ(calls[1][2], QStringLiteral("--src=") + copy);
        }
        // The window is destroyed each time, and the fake window goes at the end of the iteration.
        w.reset();
    }
}

TEST_F(MainWindowTest, ClosingDuringARunStopsItAndCloses) {
    FakeProgressWindow window(kProgressTitle);
    ASSERT_TRUE(window.listening_);
    TfrmMain& m = Window();
    m.rbtOutputSamePath->click();
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("endless.pdf"))));
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("alpha.pdf"))));
    m.show();
    // The user closes the main window while the first file is converted.
    const QString destination = dir.filePath(QStringLiteral("in/endless"));
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, &m, [&] {
        if (StandInPid(destination) <= 0) return;
        user.stop();
        m.close();
    });
    user.start(20);

    QElapsedTimer t;
    t.start();
    m.btnDecryptClick();
    EXPECT_LT(t.elapsed(), 5000);

    EXPECT_EQ(
        confirms,
        QStringList{QStringLiteral("A conversion is running. Do you want to stop it and quit?")});
    // The default confirm hook answered yes, so the run stopped; alpha.pdf was never started and
    // stays Ready.
    EXPECT_EQ(Statuses(), (QStringList{"Failure", "Ready"}));
    EXPECT_EQ(m.Row(0)->toolTip(0), QStringLiteral("Stopped by the user"));
    // A stopped file produces no error box.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(m.isVisible());
    const qint64 pid = StandInPid(destination);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(NoneLeftInGroup(pid));
    EXPECT_TRUE(PrivateFiles().isEmpty());
    EXPECT_EQ(ReadStandInLog(log).size(), 1);
}

// The main window stops a run by itself, with its own "Stop" or Escape, when
// there is no progress window at all: the same stop as the progress window's,
// then the same question about the files still waiting.
TEST_F(MainWindowTest, StopFromTheMainWindowWithoutAProgressWindow) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Stop button");
        confirms.clear();
        QFile::remove(log);
        // The default progress program does not exist, so the main window must offer its own
        // "Stop".
        TfrmMain& m = Window();  // its progress program does not exist
        m.rbtOutputSamePath->click();
        ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("endless.pdf"))));
        ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("alpha.pdf"))));
        m.show();
        EXPECT_FALSE(m.btnStop->isVisible());
        const auto pressEscape = [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(m.lv, &press);
        };
        // Escape with no run in progress asks nothing.
        pressEscape();  // nothing to stop yet
        EXPECT_TRUE(confirms.isEmpty());

        const QString destination = dir.filePath(QStringLiteral("in/endless"));
        QFile::remove(destination + QStringLiteral("/engine.pid"));
        bool stopShown = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, &m, [&] {
            if (StandInPid(destination) <= 0) return;
            user.stop();
            // Noted at the moment of stopping: the window's own "Stop" is visible and enabled
            // during the run.
            stopShown = m.btnStop->isVisible() && m.btnStop->isEnabled();
            if (escape)
                pressEscape();
            else
                m.btnStop->click();
        });
        user.start(20);
        QElapsedTimer t;
        t.start();
        m.btnDecryptClick();
        EXPECT_LT(t.elapsed(), 5000);

        EXPECT_TRUE(stopShown);
        ASSERT_EQ(confirms.size(), 1);
        EXPECT_TRUE(confirms[0].contains(QStringLiteral("endless.pdf was stopped")));
        EXPECT_EQ(Statuses(), (QStringList{"Failure", "Ready"}));  // "Stop all"
        EXPECT_EQ(m.Row(0)->toolTip(0), QStringLiteral("Stopped by the user"));
        const qint64 pid = StandInPid(destination);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(NoneLeftInGroup(pid));
        // Only the first file reached the engine.
        EXPECT_EQ(ReadStandInLog(log).size(), 1);
        // After the run the stop button is hidden and the convert button is usable again.
        EXPECT_FALSE(m.btnStop->isVisible());
        EXPECT_TRUE(m.btnDecrypt->isEnabled());
        w.reset();
    }
}

// Every question, message box and dialog opens with the progress window (the
// real program, always on top) out of its way, and the window is back after.
TEST_F(MainWindowTest, DialogsOpenWithTheProgressWindowAside) {
    if (!QFileInfo(QStringLiteral(KESTRANEBAR_BIN)).isExecutable())
        GTEST_SKIP() << "KestraneBar not built";
    Hooks() = UiHooks{};  // real boxes, answered below
    // A test before may have asked the application to end (an engine that
    // cannot be written does), which makes every modal box return at once;
    // a top-level loop run to its end clears that.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const QString title =
        QStringLiteral("Kestrane aside test %1").arg(QCoreApplication::applicationPid());
    // Starts the real progress window and polls for up to 10 s until it answers "yes".
    tobrin::ShowProgress(QStringLiteral(KESTRANEBAR_BIN), tobrin::kProgressConverting, title,
                         QStringLiteral("Converting [a.pdf] ..."));
    QElapsedTimer up;
    up.start();
    while (AskWindow(title, "shown") != QLatin1String("yes") && up.elapsed() < 10000)
        QThread::msleep(50);
    ASSERT_EQ(AskWindow(title, "shown"), QStringLiteral("yes"));

    struct Case {
        const char* what;
        std::function<void()> open;
    };
    // Each case opens a modal box through one of untCommon's helpers, which must move the window
    // aside first.
    const Case cases[] = {
        {"ConfirmBox", [] { ConfirmBox(QStringLiteral("Quit?"), kMainCaption); }},
        {"ChoiceBox",
         [] {
             ChoiceBox(QStringLiteral("Stop the rest?"), kMainCaption, QStringLiteral("Stop all"),
                       QStringLiteral("Go on"));
         }},
        {"MsgBox", [] { MsgBox(QStringLiteral("Error Message: \n\nboom"), mkInformation); }},
        {"ExecDialog",
         [] {
             TfrmParams params;
             ExecDialog(&params);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shownMeanwhile;
        bool boxUp = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // Once a modal dialog is active, the timer notes that it is visible and asks the
            // window whether it is shown. It then rejects the box, which lets the case's call
            // return.
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            user.stop();
            boxUp = box->isVisible();
            shownMeanwhile = AskWindow(title, "shown");
            box->reject();
        });
        user.start(20);
        c.open();
        EXPECT_TRUE(boxUp);
        EXPECT_EQ(shownMeanwhile, QStringLiteral("no"));
        // With the box closed, the window is back.
        EXPECT_EQ(AskWindow(title, "shown"), QStringLiteral("yes"));
    }
    tobrin::CloseProgress(title);
    // After CloseProgress nothing answers, hence the empty string.
    EXPECT_EQ(AskWindow(title, "shown"), QString());
}

// The question a close during a run asks, with the real progress window up:
// the window stands aside while it is open and comes back when the user
// chose to go on; the run can then still be stopped from the main window.
TEST_F(MainWindowTest, TheQuitQuestionIsNotCoveredByTheProgressWindow) {
    if (!QFileInfo(QStringLiteral(KESTRANEBAR_BIN)).isExecutable())
        GTEST_SKIP() << "KestraneBar not built";
    QString shownAtQuestion;
    Hooks().confirm = [&](const QString& text, const QString&) {
        confirms << text;
        // Asked while the question is open, so the answer shows whether the window stood aside for
        // it.
        shownAtQuestion = AskWindow(kProgressTitle, "shown");
        return false;  // "No": the run goes on
    };
    TfrmMain& m = Window(QString(), true, QStringLiteral(KESTRANEBAR_BIN));
    m.rbtOutputSamePath->click();
    ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("endless.pdf"))));
    m.show();
    const QString destination = dir.filePath(QStringLiteral("in/endless"));
    QString shownAfter;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, &m, [&] {
        if (StandInPid(destination) <= 0) return;
        // First the window is closed, once the progress window is up, which raises the quit
        // question. After "No", the timer records whether the window came back and then presses
        // the main window's "Stop".
        if (confirms.isEmpty()) {
            if (AskWindow(kProgressTitle, "shown") == QLatin1String("yes")) m.close();
            return;
        }
        user.stop();
        shownAfter = AskWindow(kProgressTitle, "shown");
        m.btnStop->click();
    });
    user.start(50);
    m.btnDecryptClick();

    ASSERT_EQ(confirms.size(), 1);
    EXPECT_EQ(shownAtQuestion, QStringLiteral("no"));
    EXPECT_EQ(shownAfter, QStringLiteral("yes"));
    // With only one file there is nothing left to ask about, so the stop adds no second question.
    EXPECT_EQ(Statuses(), QStringList{QStringLiteral("Failure")});
    EXPECT_TRUE(m.isVisible());                                // "No" kept the window open
    EXPECT_EQ(AskWindow(kProgressTitle, "shown"), QString());  // closed with the file
}

// The end of the session (SIGTERM) closes the window without a question, also
// during a run, which is stopped; the settings are written as on any close.
TEST_F(MainWindowTest, SessionEndClosesWithoutAskingAndKeepsTheSettings) {
    for (const bool duringRun : {false, true}) {
        SCOPED_TRACE(duringRun ? "during a run" : "idle");
        confirms.clear();
        // The settings file is removed, so what is read back was written by this close.
        QFile::remove(dir.filePath(QStringLiteral("Tobrin.ini")));
        TfrmMain& m = Window();
        m.rbtOutputCustomize->click();
        m.edtOutPath->setText(dir.filePath(QStringLiteral("chosen/")));
        m.show();
        if (duringRun) {
            ASSERT_TRUE(m.AddPdfFile(Pdf(QStringLiteral("endless.pdf"))));
            const QString destination = dir.filePath(QStringLiteral("chosen/endless"));
            QTimer session;
            QObject::connect(&session, &QTimer::timeout, &m, [&] {
                if (StandInPid(destination) <= 0) return;
                session.stop();
                m.EndSession();
            });
            session.start(20);
            m.btnDecryptClick();
            EXPECT_EQ(Statuses(), QStringList{QStringLiteral("Failure")});
            // The engine's whole process group is gone.
            EXPECT_TRUE(NoneLeftInGroup(StandInPid(destination)));
        } else {
            m.EndSession();
        }
        EXPECT_FALSE(m.isVisible());
        EXPECT_TRUE(confirms.isEmpty());
        w.reset();
        // The folder typed before the session ended was saved, as on any close.
        EXPECT_EQ(tobrin::LoadOutputSettings(dir.filePath(QStringLiteral("Tobrin.ini")), QString())
                      .recentOutputFolder,
                  dir.filePath(QStringLiteral("chosen/")));
    }
}

}  // namespace
