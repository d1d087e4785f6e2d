// Logic without a display: sizes, engine arguments, the drop filter, the
// settings file, the private folder, writing and running the engine.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "engine_run.h"
#include "file_utils.h"
#include "progress_client.h"
#include "frontend_fixtures.h"
#include "settings.h"

using namespace tobrin;

TEST(FormatSize, Table) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {512, "512B"},
        {1000, "1000B"},
        {1023, "1023B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1,024.00 KB"},  // rounds up, still below the MB step
        {1048576, "1.00 MB"},
        {1073741823, "1,024.00 MB"},
        {1073741824, "1.00 GB"},
        {3221225472LL, "3.00 GB"},             // beyond 32 bits
        {1099511627776LL * 2, "2,048.00 GB"},  // thousands separator in GB
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.bytes, us), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(FormatSize, UsesTheLocaleSeparators) {
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FormatSize(1536, de), QStringLiteral("1,50 KB"));
    EXPECT_EQ(FormatSize(1048575, de), QStringLiteral("1.024,00 KB"));
    // The C locale normally drops group separators; sizes keep them.
    EXPECT_EQ(FormatSize(1048575, QLocale::c()), QStringLiteral("1,024.00 KB"));
}

// BuildEngineArgs always starts with --dest, --pswd and --src in that order, then appends only the
// flags whose fields differ from a default TPDFState. The "everything" case fixes their order as
// --single, --no_graph, --no_pict, then --pages.
TEST(EngineArgs, Table) {
    const QString dest = QStringLiteral("/out/a");
    struct Case {
        const char* name;
        TPDFState row;
        QStringList extra;  // after --dest, --pswd, --src
    };
    // Builds a ready state with an input path and then applies the tweak, so each case differs
    // from the default only in the fields its lambda sets.
    auto row = [](auto tweak) {
        TPDFState s;
        s.ready = true;
        s.inputPath = QStringLiteral("/in/a.pdf");
        tweak(s);
        return s;
    };
    const Case cases[] = {
        {"all pages", row([](TPDFState&) {}), {}},
        {"range",
         row([](TPDFState& s) { s.pageRange = QStringLiteral("1-2"); }),
         {QStringLiteral("--pages=1-2")}},
        {"single", row([](TPDFState& s) { s.singleFile = true; }), {QStringLiteral("--single")}},
        {"no graphics",
         row([](TPDFState& s) { s.convertGraphics = false; }),
         {QStringLiteral("--no_graph")}},
        {"no drawing",
         row([](TPDFState& s) { s.convertDrawing = false; }),
         {QStringLiteral("--no_pict")}},
        {"screen fonts",
         row([](TPDFState& s) { s.ownFonts = false; }),
         {QStringLiteral("--screen_fonts")}},
        {"everything",
         row([](TPDFState& s) {
             // ownFonts is left at its default here, so no --screen_fonts appears among the
             // expected flags.
             s.singleFile = true;
             s.convertGraphics = false;
             s.convertDrawing = false;
             s.pageRange = QStringLiteral("3,5-7");
         }),
         {QStringLiteral("--single"), QStringLiteral("--no_graph"), QStringLiteral("--no_pict"),
          QStringLiteral("--pages=3,5-7")}},
    };
    for (const Case& c : cases) {
        // An empty password still yields "--pswd=" with nothing after it, so the three leading
        // arguments are always present.
        const QStringList expected =
            QStringList{QStringLiteral("--dest=/out/a"), QStringLiteral("--pswd="),
                        QStringLiteral("--src=/in/a.pdf")} +
            c.extra;
        EXPECT_EQ(BuildEngineArgs(c.row, dest), expected) << c.name;
    }
}

// Quotes, spaces, an apostrophe and $(x) are neither quoted nor escaped: each value follows its
// prefix unchanged as one list element. ready is left unset here, and the arguments are still
// built.
TEST(EngineArgs, ValuesPassUnchangedAsSingleArguments) {
    TPDFState s;
    s.password = QStringLiteral("pa\"ss word' $(x)");
    s.inputPath = QStringLiteral("/in/my \"odd\" file.pdf");
    const QStringList args = BuildEngineArgs(s, QStringLiteral("/out dir/my \"odd\" file"));
    // ASSERT rather than EXPECT, so the indexing below never reads past a shorter list.
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("--dest=/out dir/my \"odd\" file"));
    EXPECT_EQ(args[1], QStringLiteral("--pswd=pa\"ss word' $(x)"));
    EXPECT_EQ(args[2], QStringLiteral("--src=/in/my \"odd\" file.pdf"));
}

TEST(DropFilter, KeepsExistingPdfFilesInAnyCase) {
    QTemporaryDir dir;
    // Opening for writing creates an empty file, which is closed when f leaves the lambda; the
    // full path is returned for comparison.
    auto touch = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    };
    const QString a = touch("a.pdf"), b = touch("B.PDF"), c = touch("c.Pdf");
    const QString txt = touch("notes.txt"), noExt = touch("pdf");
    const QString folder = dir.filePath(QStringLiteral("folder.pdf"));
    QDir().mkpath(folder);
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
    // Only existing files ending in .pdf in any letter case are kept, in input order. A folder
    // named folder.pdf, a missing path, a .txt file and a file named just "pdf" are all dropped.
    EXPECT_EQ(FilterDroppedFiles({txt, a, folder, b, missing, noExt, c}), (QStringList{a, b, c}));
}

// Paths on Tobrin's command line reach the drop filter as absolute paths;
// file:// URLs (some file managers pass them) become local paths.
TEST(CommandLine, PathsBecomeAbsoluteAndUrlsLocal) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a b.pdf"));
    QFile(a).open(QIODevice::WriteOnly);
    const QString cwd = QDir::currentPath();
    // Relative arguments resolve against the current folder, so the test moves into the temporary
    // folder; it moves back before any later ASSERT can return early.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList got =
        CommandLinePaths({QStringLiteral("a b.pdf"), QUrl::fromLocalFile(a).toString(), QString(),
                          QStringLiteral("./sub/../a b.pdf"), QStringLiteral("notes.txt")});
    QDir::setCurrent(cwd);
    ASSERT_EQ(got.size(), 4);
    // Compared after resolving links, because the absolute form built from the current folder may
    // spell the same file differently from dir.filePath.
    EXPECT_EQ(QFileInfo(got[0]).canonicalFilePath(), QFileInfo(a).canonicalFilePath());
    EXPECT_EQ(got[1], a);
    EXPECT_TRUE(QFileInfo(got[2]).isAbsolute());
    // notes.txt is made absolute even though it does not exist; existence is checked only by the
    // drop filter.
    EXPECT_EQ(got[3], dir.filePath(QStringLiteral("notes.txt")));
    // Three are kept: the same PDF reached three ways is not merged, and only notes.txt goes.
    EXPECT_EQ(FilterDroppedFiles(got).size(), 3);
}

// Help and KestraneBar: beside the program first, then the installed place
// relative to it; nothing found gives an empty path.
TEST(CommandLine, CompanionsBesideTheProgramThenInstalled) {
    // FindBesideProgram tries each candidate relative to the given folder, in list order, and
    // returns the first one that is an existing file.
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    const QString help = root.filePath(QStringLiteral("usr/share/doc/halvane/help"));
    QDir().mkpath(bin);
    QDir().mkpath(help);
    const QStringList candidates = {QStringLiteral("help/index.html"),
                                    QStringLiteral("../share/doc/halvane/help/index.html")};
    // Neither candidate exists yet, so the result is empty.
    EXPECT_EQ(FindBesideProgram(bin, candidates), QString());
    QFile(help + QStringLiteral("/index.html")).open(QIODevice::WriteOnly);
    // Only the installed candidate exists; the path comes back with its "../" already resolved, so
    // it equals the plain share path.
    EXPECT_EQ(FindBesideProgram(bin, candidates), help + QStringLiteral("/index.html"));
    QDir().mkpath(bin + QStringLiteral("/help"));
    QFile(bin + QStringLiteral("/help/index.html")).open(QIODevice::WriteOnly);
    // With both present, the first candidate in the list wins.
    EXPECT_EQ(FindBesideProgram(bin, candidates), bin + QStringLiteral("/help/index.html"));
    // A folder of that name is no help file.
    EXPECT_EQ(FindBesideProgram(root.path(), {QStringLiteral("usr")}), QString());
}

// With no file at the path, the folder falls back to the caller's default and outputToSamePath to
// 0.
TEST(Settings, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    const OutputSettings s =
        LoadOutputSettings(dir.filePath(QStringLiteral("Tobrin.ini")), QStringLiteral("/def/"));
    EXPECT_EQ(s.recentOutputFolder, QStringLiteral("/def/"));
    EXPECT_EQ(s.outputToSamePath, 0);
}

TEST(Settings, WrittenAndReadBack) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Tobrin.ini"));
    // The folder contains a space, to show that it survives the round trip unchanged.
    SaveOutputSettings(ini, {QStringLiteral("/data/out put/"), 1});
    const OutputSettings s = LoadOutputSettings(ini, QStringLiteral("/def/"));
    EXPECT_EQ(s.recentOutputFolder, QStringLiteral("/data/out put/"));
    EXPECT_EQ(s.outputToSamePath, 1);

    // The raw text is read to pin the on-disk layout: an [Options] group with these exact key
    // names.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Options]")) << text.constData();
    EXPECT_TRUE(text.contains("OutputToSamePath=1")) << text.constData();
    EXPECT_TRUE(text.contains("RecentOutputFolder=")) << text.constData();

    // An empty stored folder falls back to the default.
    SaveOutputSettings(ini, {QString(), 0});
    EXPECT_EQ(LoadOutputSettings(ini, QStringLiteral("/def/")).recentOutputFolder,
              QStringLiteral("/def/"));
}

// A portable copy keeps its settings beside itself; an installed one (below
// /usr or the install prefix, or in a folder that is not the user's to
// write) in the user's configuration folder.
TEST(Settings, PortableBesideTheProgramInstalledInTheConfigFolder) {
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("prefix"));
    // The expected file for every installed case is built from XDG_CONFIG_HOME as it stands, so
    // they must all resolve to this one path.
    const QString config =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tobrin/Tobrin.ini");
    // Creates the folder, parents included, and returns its path. Calls inside the cases array
    // below therefore create folders in array order.
    const auto folder = [&](const char* name) {
        const QString f = root.filePath(QLatin1String(name));
        QDir().mkpath(f);
        return f;
    };
    // The link is made before the prefix exists; it resolves once folder("prefix/bin") in the
    // cases below creates the prefix.
    QFile::link(prefix, root.filePath(QStringLiteral("prefix-link")));
    // A usr tree with KestraneBar under libexec/halvane, so that stage/usr/bin looks like an
    // installed tree even though it lies outside /usr and the prefix.
    QDir().mkpath(root.filePath(QStringLiteral("stage/usr/libexec/halvane")));
    QFile(root.filePath(QStringLiteral("stage/usr/libexec/halvane/KestraneBar")))
        .open(QIODevice::WriteOnly);
    // Not the user's: as root every folder can be written, so ownership
    // decides; for anyone else a folder without write permission does.
    const QString foreign = folder("foreign");
    // Under root, the folder is handed to uid 65534; otherwise the owner's write bit is removed.
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    else
        QFile::setPermissions(foreign, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    struct Case {
        const char* what;
        QString programFolder;
        QString prefix;
        bool portable;
    };
    // Notable rows: prefix2 is only a sibling, so matching the prefix goes by whole path parts.
    // "/" as the prefix does not make every folder installed. A folder that does not exist counts
    // as installed.
    const Case cases[] = {
        {"unpacked folder of the user", folder("unpacked/Tobrin-2.5"), prefix, true},
        {"bin below the install prefix", folder("prefix/bin"), prefix, false},
        {"deeper below the prefix", folder("prefix/lib/halvane"), prefix, false},
        {"the prefix itself", prefix, prefix, false},
        {"the prefix through a link", root.filePath(QStringLiteral("prefix-link/bin")), prefix,
         false},
        {"a name that only starts like the prefix", folder("prefix2/bin"), prefix, true},
        {"\"/\" as the prefix takes in nothing", folder("unpacked/Tobrin-2.5"), QStringLiteral("/"),
         true},
        {"below /usr", QStringLiteral("/usr/bin"), prefix, false},
        {"an installed tree put elsewhere", folder("stage/usr/bin"), prefix, false},
        {"a folder that is not the user's", foreign, prefix, false},
        {"a folder that does not exist", root.filePath(QStringLiteral("gone")), prefix, false},
        // The build folder these tests run from, with the build's own prefix.
        {"the build folder", QCoreApplication::applicationDirPath(), BuildInstallPrefix(), true},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, since both expectations below share it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsPortableCopy(c.programFolder, c.prefix), c.portable);
        // A portable copy keeps Tobrin.ini in its own folder; every other row must give the shared
        // configuration file.
        EXPECT_EQ(
            SettingsFilePath(c.programFolder, c.prefix),
            c.portable ? QDir(c.programFolder).filePath(QStringLiteral("Tobrin.ini")) : config);
    }
    EXPECT_TRUE(QFileInfo(config).dir().exists());
    // Asking for the path never put a settings file into the prefix's bin folder.
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/bin/Tobrin.ini")));
}

// The file an older version kept beside an installed copy: its values (the
// about box's entries too) go into the configuration folder once, and from
// then on only the new file counts. The old file is left as it is.
TEST(Settings, OldFileBesideAnInstalledCopyIsCarriedOverOnce) {
    QTemporaryDir root;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Points the configuration folder into the temporary root so the real one is untouched; the
    // old value is put back at the end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    // A bin folder below the given prefix makes this an installed copy, so its settings belong in
    // the configuration folder.
    const QString prefix = root.filePath(QStringLiteral("usr"));
    const QString bin = prefix + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString old = bin + QStringLiteral("/Tobrin.ini");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old file holds values in both the [Options] and [About] groups, so the test can
        // check that both groups are carried over.
        f.write(
            "[Options]\nOutputToSamePath=1\nRecentOutputFolder=/srv/old out/\n"
            "[About]\nHomeUrl=https://example.org/\n");
    }
    // A byte snapshot taken before any settings call, to show later that the old file was never
    // rewritten.
    const QByteArray oldText = [&] {
        QFile f(old);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    const QString ini = SettingsFilePath(bin, prefix);
    EXPECT_EQ(ini, root.filePath(QStringLiteral("config/Tobrin/Tobrin.ini")));
    // The first load finds no new file and takes the old file's values.
    OutputSettings s = LoadOutputSettings(ini, QStringLiteral("/def/"));
    EXPECT_EQ(s.recentOutputFolder, QStringLiteral("/srv/old out/"));
    EXPECT_EQ(s.outputToSamePath, 1);
    // ReadSetting takes a "group/key" name; the About value is found in the new file too.
    EXPECT_EQ(ReadSetting(ini, QStringLiteral("About/HomeUrl")),
              QStringLiteral("https://example.org/"));

    // Once the new file holds its own values, loading returns them rather than the old file's, so
    // the carry-over happens only once.
    SaveOutputSettings(ini, {QStringLiteral("/srv/new/"), 0});
    EXPECT_EQ(SettingsFilePath(bin, prefix), ini);
    s = LoadOutputSettings(ini, QStringLiteral("/def/"));
    EXPECT_EQ(s.recentOutputFolder, QStringLiteral("/srv/new/"));
    EXPECT_EQ(s.outputToSamePath, 0);
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), oldText);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

// Folder() names a path inside the temporary folder that the fixture does not create. Mode() uses
// lstat, so a link reports its own mode rather than its target's, and it keeps only the permission
// bits.
class PrivateFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Folder() const { return dir.filePath(QStringLiteral("private")); }
    mode_t Mode() const {
        struct stat st {};
        ::lstat(QFile::encodeName(Folder()).constData(), &st);
        return st.st_mode & 0777;
    }
};

TEST_F(PrivateFolder, CreatedClosedToOthers) {
    QString why;
    // A trailing slash is accepted; why receives the reason on failure.
    ASSERT_TRUE(PreparePrivateFolder(Folder() + QLatin1Char('/'), &why)) << why.toStdString();
    EXPECT_EQ(Mode(), 0700u);
    // Used again: still fine.
    EXPECT_TRUE(PreparePrivateFolder(Folder(), &why));
}

// An existing folder open to everyone is narrowed to 0700 rather than refused.
TEST_F(PrivateFolder, LooseModeIsTightened) {
    QDir().mkpath(Folder());
    ::chmod(QFile::encodeName(Folder()).constData(), 0777);
    ASSERT_TRUE(PreparePrivateFolder(Folder(), nullptr));
    EXPECT_EQ(Mode(), 0700u);
}

// A link to a real folder, a plain file and a folder owned by someone else are each refused, and
// the link case fills why with a reason.
TEST_F(PrivateFolder, RefusesLinksFilesAndOtherOwners) {
    QString why;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    ASSERT_TRUE(QFile::link(target, Folder()));
    EXPECT_FALSE(PreparePrivateFolder(Folder(), &why));
    EXPECT_FALSE(why.isEmpty());
    QFile::remove(Folder());

    QFile f(Folder());
    f.open(QIODevice::WriteOnly);
    f.close();
    EXPECT_FALSE(PreparePrivateFolder(Folder(), &why));
    QFile::remove(Folder());

    // The two checks above have already run by this point; only the check for a different owner
    // needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    QDir().mkpath(Folder());
    ASSERT_EQ(::chown(QFile::encodeName(Folder()).constData(), 65534, 65534), 0);
    EXPECT_FALSE(PreparePrivateFolder(Folder(), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("another user"))) << why.toStdString();
}

// ExtractEngine copies the source byte for byte to the target, replacing whatever is there. It
// returns false when the source is missing.
TEST(ExtractEngine, WritesAFreshExecutableCopy) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("engine-source"));
    const QString target = dir.filePath(QStringLiteral("halvane"));
    {
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 0\n");
    }
    // A file left at the target (stale or planted) is replaced, not reused.
    {
        QFile f(target);
        f.open(QIODevice::WriteOnly);
        f.write("planted");
    }
    ASSERT_TRUE(ExtractEngine(source, target));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("#!/bin/sh\nexit 0\n"));
    // 0x7000 keeps only the owner's read, write and execute bits of the Qt permission flags; all
    // three must be set.
    EXPECT_EQ(QFileInfo(target).permissions() & 0x7000,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(QFileInfo(target).permissions() &
                 (QFileDevice::ReadOther | QFileDevice::ExeOther));

    // A link at the target is replaced; what it pointed to stays untouched.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile v(victim);
        v.open(QIODevice::WriteOnly);
        v.write("keep");
    }
    QFile::remove(target);
    // After extraction the target is a plain file and victim still reads "keep", so the link was
    // replaced rather than written through.
    ASSERT_TRUE(QFile::link(victim, target));
    ASSERT_TRUE(ExtractEngine(source, target));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile v(victim);
    v.open(QIODevice::ReadOnly);
    EXPECT_EQ(v.readAll(), QByteArray("keep"));

    EXPECT_FALSE(ExtractEngine(dir.filePath(QStringLiteral("missing")), target));
}

// Hidden files, read-only files and "halvane", which has no dot, all go despite the "*.*" pattern;
// the sub folder stays.
TEST(CleanEngineFolder, DeletesEveryFileButKeepsFolders) {
    QTemporaryDir dir;
    for (const char* name : {"halvane", "a.pdf", ".hidden", "b (2).pdf"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner);  // read-only files go too
    }
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    CleanEngineFolder(dir.path(), QStringLiteral("*.*"));
    // The list includes hidden and system entries, so any file left behind would show up.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sub")});
}

class RunCapture : public ::testing::Test {
protected:
    void SetUp() override { engine = WriteStandInEngine(dir.path()); }
    EngineResult Run(const QString& srcName, quint16 timeout = 0) {
        // Reset on every call, so each Run counts only its own pump calls.
        pumps = 0;
        return RunAndCapture(engine,
                             {QStringLiteral("--dest=") + dir.filePath(QStringLiteral("out")),
                              QStringLiteral("--pswd="), QStringLiteral("--src=/x/") + srcName},
                             timeout, [this] { ++pumps; });
    }
    QTemporaryDir dir;
    QString engine;
    int pumps = 0;
};

TEST_F(RunCapture, SuccessAndFailureKinds) {
    EngineResult ok = Run(QStringLiteral("ok.pdf"));
    EXPECT_TRUE(ok.started);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_FALSE(ok.failed());
    // The pump callback ran at least once while waiting for the process.
    EXPECT_GT(pumps, 0);

    EngineResult fail = Run(QStringLiteral("fail.pdf"));
    EXPECT_TRUE(fail.failed());
    EXPECT_EQ(fail.exitCode, 1);
    // For a non-zero exit with output, the failure text is the captured output itself.
    EXPECT_EQ(fail.failureText(), QStringLiteral("Error: boom\n"));

    // Non-zero status with no words is still a failure, and says so.
    EngineResult silent = Run(QStringLiteral("silent.pdf"));
    EXPECT_TRUE(silent.failed());
    EXPECT_EQ(silent.exitCode, 3);
    EXPECT_TRUE(silent.failureText().contains(QStringLiteral("exit status 3")))
        << silent.failureText().toStdString();

    EngineResult crash = Run(QStringLiteral("crash.pdf"));
    // A crash sets crashed, counts as a failure and gives text containing "abnormally", with no
    // exit status shown.
    EXPECT_TRUE(crash.crashed);
    EXPECT_TRUE(crash.failed());
    EXPECT_TRUE(crash.failureText().contains(QStringLiteral("abnormally")));
}

TEST_F(RunCapture, ReadsOutputToItsEnd) {
    EngineResult big = Run(QStringLiteral("big.pdf"));
    EXPECT_EQ(big.exitCode, 2);
    // 20000 bytes of output plus "END\n" (4) make 20004, all read even though the exit status is
    // 2.
    EXPECT_EQ(big.output.size(), 20000 + 4);
    EXPECT_TRUE(big.output.endsWith(QStringLiteral("END\n")));
}

TEST_F(RunCapture, TimeoutStopsTheProcess) {
    QElapsedTimer t;
    t.start();
    EngineResult slow = Run(QStringLiteral("slow.pdf"), 1);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_TRUE(slow.failed());
}

TEST_F(RunCapture, MissingProgramIsNotStarted) {
    // No arguments and no callback; a program that cannot start gives started false, exitCode -1
    // and a non-empty failure text.
    EngineResult r = RunAndCapture(dir.filePath(QStringLiteral("nothing-here")), {}, 0, {});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.failureText().isEmpty());
}

// Stop: the stand-in deaf to SIGTERM is killed after the grace time, the one
// that listens ends at once; either way nothing of its process group is left.
TEST_F(RunCapture, StopEndsTheWholeProcessGroup) {
    struct Case {
        const char* src;
        qint64 atLeastMs, atMostMs;
    } cases[] = {{"endless.pdf", 0, 1500}, {"forever.pdf", kStopGraceMs, kStopGraceMs + 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        const QString out = dir.filePath(QStringLiteral("out"));
        // Removes the previous case's pid file, so this run is not asked to stop before its own
        // engine has written one.
        QFile::remove(out + QStringLiteral("/engine.pid"));
        QElapsedTimer sinceStop;
        EngineResult r =
            RunAndCapture(engine,
                          {QStringLiteral("--dest=") + out, QStringLiteral("--pswd="),
                           QStringLiteral("--src=/x/") + QLatin1String(c.src)},
                          0, {}, [&] {
                              // Asks to stop once the engine has shown it is running.
                              if (!QFileInfo::exists(out + QStringLiteral("/engine.pid")))
                                  return false;
                              // The clock starts at the first stop request only, even though the
                              // callback keeps being called and keeps returning true.
                              if (!sinceStop.isValid()) sinceStop.start();
                              return true;
                          });
        ASSERT_TRUE(sinceStop.isValid());
        EXPECT_GE(sinceStop.elapsed(), c.atLeastMs);
        EXPECT_LT(sinceStop.elapsed(), c.atMostMs);
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.failed());
        EXPECT_FALSE(r.crashed);
        // A stop by the user is a failure, but not a crash, and has its own fixed text.
        EXPECT_EQ(r.failureText(), QStringLiteral("Stopped by the user"));

        QFile pidFile(out + QStringLiteral("/engine.pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        // The engine's pid also names its process group, which is what LiveProcessesInGroup is
        // given.
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        ASSERT_GT(pid, 0);
        QElapsedTimer t;
        t.start();
        while (LiveProcessesInGroup(pid) > 0 && t.elapsed() < 2000) QThread::msleep(20);
        EXPECT_EQ(LiveProcessesInGroup(pid), 0);
    }
}

TEST_F(RunCapture, NoStopForAProgramThatEndsByItself) {
    // The stop callback always returns false, so the run ends by itself with stopped unset and no
    // failure.
    EngineResult r = RunAndCapture(engine,
                                   {QStringLiteral("--dest=") + dir.filePath(QStringLiteral("o")),
                                    QStringLiteral("--pswd="), QStringLiteral("--src=/x/ok.pdf")},
                                   0, {}, [] { return false; });
    EXPECT_FALSE(r.stopped);
    EXPECT_FALSE(r.failed());
}

// An empty range means all pages. Numbers past the page count are skipped, repeats count twice,
// spaces are ignored, text after a number is dropped, and a huge end is cut at the page count. So
// "1,3,5-10" of 6 gives 1,3,5,6, which is 4, and "100-4000000000" of 117 gives 18. Zero, equal or
// reversed ends, three-part ranges, empty items and letters give -1.
TEST(PageCount, ChosenPagesAsTheEngineWalksThem) {
    struct Case {
        const char* range;
        int pages;
        int expected;
    } cases[] = {
        {"", 117, 117},     {"", 0, 0},
        {"1-2", 117, 2},    {"1,3,5-10", 117, 8},
        {"1,3,5-10", 6, 4}, {"200", 117, 0},
        {"1,1", 5, 2},      {" 2 , 4-5 ", 5, 3},
        {"3abc", 5, 1},     {"100-4000000000", 117, 18},
        {"0", 5, -1},       {"5-5", 5, -1},
        {"4-2", 5, -1},     {"1-2-3", 5, -1},
        {"1,,2", 5, -1},    {"x", 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountChosenPages(QString::fromLatin1(c.range), c.pages), c.expected)
            << '"' << c.range << "\" of " << c.pages;
    EXPECT_EQ(PageCountText(2, 3), QStringLiteral("page 2 of 3"));
    // A total of 0 leaves out the " of N" part.
    EXPECT_EQ(PageCountText(4, 0), QStringLiteral("page 4"));
}

namespace {
// Truncates and writes the opening bytes and some data; whole also adds two closing bytes, which
// the counter takes as a finished picture.
void WritePicture(const QString& path, bool whole) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("\xFF\xD8\xFF\xE0 some picture data"));
    if (whole) f.write(QByteArray("\xFF\xD9"));
}
}  // namespace

TEST(PageCount, PicturesCountOnceWholeOrFollowed) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("book"));
    // Built before the folder exists; asking then counts 0 rather than failing.
    PagePictureCounter counter(out);  // the engine has not made the folder yet
    EXPECT_EQ(counter.Finished(), 0);
    QDir().mkpath(out);
    // Builds names such as page_001.jpg; the counter reads this numbering.
    auto pic = [&](int n) { return out + QString::asprintf("/page_%03d.jpg", n); };

    WritePicture(pic(1), false);  // being written
    EXPECT_EQ(counter.Finished(), 0);
    WritePicture(pic(1), true);
    EXPECT_EQ(counter.Finished(), 1);
    WritePicture(pic(2), false);
    EXPECT_EQ(counter.Finished(), 1);
    // A picture also counts once a higher-numbered one has started, even without its closing
    // bytes.
    WritePicture(pic(3), false);  // the next one started: the one before is done
    EXPECT_EQ(counter.Finished(), 2);
    QFile::remove(pic(2));  // the count never goes back
    EXPECT_EQ(counter.Finished(), 2);
}

TEST(PageCount, PicturesOfAnEarlierRunDoNotCount) {
    QTemporaryDir dir;
    const QString out = dir.path();
    auto pic = [&](int n) { return out + QString::asprintf("/page_%03d.jpg", n); };
    for (int n = 1; n <= 3; ++n) WritePicture(pic(n), true);
    // Older than the run, as they would be.
    for (int n = 1; n <= 3; ++n) {
        QFile f(pic(n));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Setting the time needs an open file; ReadWrite opens it without truncating the picture.
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }

    // The counter is built after the pictures were dated 60 seconds back, and none of them counts.
    PagePictureCounter counter(out);
    EXPECT_EQ(counter.Finished(), 0);
    WritePicture(pic(1), false);  // written afresh: counts once whole
    EXPECT_EQ(counter.Finished(), 0);
    WritePicture(pic(1), true);
    EXPECT_EQ(counter.Finished(), 1);  // page 2 is still the old one
}

TEST(EngineFolders, OneFolderPerRunningFrontEndAndStaleOnesRemoved) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base/"));
    ASSERT_TRUE(PreparePrivateFolder(base, nullptr));
    // Each front end gets the base folder plus its own pid and a slash, here the test process's
    // pid.
    const QString mine = ProcessEngineFolder(base);
    EXPECT_EQ(mine, base + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/'));
    ASSERT_TRUE(PreparePrivateFolder(mine, nullptr));

    // A folder of a process that has ended, with a decrypted copy left in it.
    QProcess gone;
    // Runs /bin/true to its end, which yields a pid whose process has ended.
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QString stale = base + QString::number(gonePid);
    QDir().mkpath(stale);
    QFile(stale + QStringLiteral("/copy.pdf")).open(QIODevice::WriteOnly);
    // A folder of a process that is still running (ours) and a foreign name.
    const QString other = base + QStringLiteral("notes");
    QDir().mkpath(other);

    // Removes numbered folders whose process has ended, even when they hold files, and keeps ours
    // and the one whose name is not a number.
    RemoveStaleEngineFolders(base);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo(mine).isDir());
    EXPECT_TRUE(QFileInfo(other).isDir());

    RemoveEngineFolder(mine);
    EXPECT_FALSE(QFileInfo::exists(mine));
}
