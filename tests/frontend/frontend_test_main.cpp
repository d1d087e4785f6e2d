// Runs the front-end tests without a display, in a home and temporary folder
// of their own, so that nothing lands in the real user's folders.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/tobrin-test-XXXXXX"));
    if (!sandbox.isValid()) return 2;
    const QByteArray root = QFile::encodeName(sandbox.path());
    QDir().mkpath(sandbox.path() + QStringLiteral("/home"));
    QDir().mkpath(sandbox.path() + QStringLiteral("/tmp"));
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/home/.config");
    qputenv("XDG_DATA_HOME", root + "/home/.local/share");
    qputenv("TMPDIR", root + "/tmp");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tobrin"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
