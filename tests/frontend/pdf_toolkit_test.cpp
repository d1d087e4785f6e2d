// Opening, inspecting and decrypting PDFs, and the progress window's client.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "frontend_fixtures.h"
#include "pdf_toolkit.h"
#include "progress_client.h"

using namespace tobrin;

// Opens a freshly written three-page unencrypted file with an empty password, then checks the page
// count, the encryption flag, and that fileSize equals the size on disk.
TEST(PdfToolkit, PlainFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.pdf"));
    WritePlainPdf(path, 3);
    const auto info = OpenPdf(path, QString());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pageCount, 3);
    EXPECT_FALSE(info->encrypted);
    EXPECT_EQ(info->fileSize, QFileInfo(path).size());
}

// The empty password and a wrong one must both fail before the right one opens the file. The file
// is then decrypted to a copy, which must open with no password, report itself unencrypted and
// keep both pages.
TEST(PdfToolkit, EncryptedFileNeedsItsPasswordAndDecrypts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.pdf"));
    WriteEncryptedPdf(path, "secret", 2);
    EXPECT_FALSE(OpenPdf(path, QString()));
    EXPECT_FALSE(OpenPdf(path, QStringLiteral("wrong")));
    const auto info = OpenPdf(path, QStringLiteral("secret"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->encrypted);
    EXPECT_EQ(info->pageCount, 2);

    const QString copy = dir.filePath(QStringLiteral("copy.pdf"));
    ASSERT_TRUE(DecryptPdf(path, copy, QStringLiteral("secret")));
    const auto open = OpenPdf(copy, QString());
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->encrypted);
    EXPECT_EQ(open->pageCount, 2);

    // A failed decryption leaves nothing behind.
    const QString bad = dir.filePath(QStringLiteral("bad.pdf"));
    EXPECT_FALSE(DecryptPdf(path, bad, QStringLiteral("wrong")));
    EXPECT_FALSE(QFileInfo::exists(bad));
}

// Three ways to fail: bytes that are not a PDF, a path that does not exist, and a directory. Each
// must give an empty result.
TEST(PdfToolkit, DamagedOrMissingFilesDoNotOpen) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.pdf"));
    QFile f(junk);
    f.open(QIODevice::WriteOnly);
    f.write("this is not a PDF at all");
    f.close();
    EXPECT_FALSE(OpenPdf(junk, QString()));
    EXPECT_FALSE(OpenPdf(dir.filePath(QStringLiteral("missing.pdf")), QString()));
    EXPECT_FALSE(OpenPdf(dir.path(), QString()));
}

// Skipped when the corpus file is absent. Both the user password and the permissions password must
// open this file.
TEST(PdfToolkit, CorpusEncryptedFile) {
    const QString path = CorpusFolder() + QStringLiteral("/libreoffice-writer-password.pdf");
    if (!QFileInfo::exists(path)) GTEST_SKIP() << "corpus not present";
    EXPECT_FALSE(OpenPdf(path, QString()));
    const auto user = OpenPdf(path, QStringLiteral("openpassword"));
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->encrypted);
    EXPECT_EQ(user->pageCount, 1);
    EXPECT_TRUE(OpenPdf(path, QStringLiteral("permissionpassword")));
}

namespace {
// Tells whether a progress window for this title is accepting connections on the local socket
// named after the title. It waits at most 200 ms and drops the connection at once, so the probe
// leaves no client attached.
bool Listening(const QString& title) {
    QLocalSocket s;
    s.connectToServer(ProgressServerName(title));
    const bool up = s.waitForConnected(200);
    s.abort();
    return up;
}
}  // namespace

// The title carries the process id, so concurrent runs get different server names. It polls every
// 50 ms for up to 10 s until the window listens, then expects nothing to listen right after
// CloseProgress returns.
TEST(ProgressWindow, ShownThenClosedByTitle) {
    const QString title =
        QStringLiteral("Tobrin test progress %1").arg(QCoreApplication::applicationPid());
    ShowProgress(QStringLiteral(KESTRANEBAR_BIN), 50, title,
                 QStringLiteral("Converting [a.pdf] ..."));
    QElapsedTimer t;
    t.start();
    while (!Listening(title) && t.elapsed() < 10000) QThread::msleep(50);
    ASSERT_TRUE(Listening(title)) << "the progress window never came up";

    CloseProgress(title);
    EXPECT_FALSE(Listening(title));
}

// Closing straight after showing must still end the window. The 1.5 s pause lets a window that was
// still starting come up, and it must not be listening afterwards.
TEST(ProgressWindow, ClosedEvenWhenAskedBeforeItListens) {
    const QString title =
        QStringLiteral("Tobrin quick progress %1").arg(QCoreApplication::applicationPid());
    ShowProgress(QStringLiteral(KESTRANEBAR_BIN), 10, title,
                 QStringLiteral("Decrypting [a.pdf] ..."));
    CloseProgress(title);  // at once, before the window had time to start
    QThread::msleep(1500);
    EXPECT_FALSE(Listening(title));
}

// With a program path that does not exist, both calls must return within 3 s and no server may
// appear under the title.
TEST(ProgressWindow, MissingProgramChangesNothing) {
    QTemporaryDir dir;
    const QString title = QStringLiteral("Tobrin absent progress");
    QElapsedTimer t;
    t.start();
    ShowProgress(dir.filePath(QStringLiteral("KestraneBar")), 50, title, QStringLiteral("x"));
    CloseProgress(title);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(Listening(title));
}
