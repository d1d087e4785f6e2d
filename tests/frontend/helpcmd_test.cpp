// The engine embedded in the front end: present, written out runnable, and
// answering a bad command line with its usage text.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine_run.h"

TEST(EmbeddedEngine, WrittenOutAndRuns) {
    QFile resource(QStringLiteral(":/HELPCMD"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_TRUE(resource.read(4) == QByteArray("\x7f"
                                               "ELF"));

    QTemporaryDir dir;
    QString why;
    const QString folder = dir.filePath(QStringLiteral("private/"));
    ASSERT_TRUE(tobrin::PreparePrivateFolder(folder, &why)) << why.toStdString();
    const QString engine = folder + QLatin1String(tobrin::kEngineFileName);
    ASSERT_TRUE(tobrin::ExtractEngine(QStringLiteral(":/HELPCMD"), engine));

    // Seven arguments: refused with the usage text, which is a failure.
    TPDFState row;
    row.inputPath = dir.filePath(QStringLiteral("a.pdf"));
    row.pageRange = QStringLiteral("1-2");
    row.singleFile = true;
    row.convertGraphics = false;
    row.convertDrawing = false;
    const tobrin::EngineResult r = tobrin::RunAndCapture(
        engine, tobrin::BuildEngineArgs(row, dir.filePath(QStringLiteral("out"))), 60, {});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.failed());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("Usage: HALVANE.EXE OPTIONS")))
        << r.output.toStdString();
}
