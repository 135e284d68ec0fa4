/*
 * Tests for writing generated sources. writeGeneratedFile writes a "<base>.timestamp" sentinel
 * whose comment header lists the generated files and ends with licence text; the tests cover
 * failures, links and escaping names. saveGeneratedFile writes a file only when its content
 * changed, and deleteFiles collects failures into one message. licenseHeaderText picks a licence
 * template from the project's assets or falls back to the built-in text. appWriteGeneratedFile
 * goes through the registered code writer. The helpers fill in the current year and backdate file
 * times, and LicenceApp builds a fake environment with one application and one project.
 */
#include "tests/codegen/codegentestsupport.h"
#include "tests/common/testutils.h"
#include "tests/environment/environmenttestsupport.h"
#include "toolkit/codegen/kvcodewriterregistration.h"
#include "toolkit/codegen/kvgeneratedfilewriter.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvcodewriter.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::codegen;

namespace {

const QString kSentinelDescription =
    QStringLiteral("Sentinel file for determining if generated source is up to date.");

QString year()
{
    // Computed at run time, because the header under test is stamped with the current year and so
    // is every expectation built from it.
    return QString::number(QDate::currentDate().year());
}

QString builtInLicence()
{
    return defaultLicenseTemplate().arg(year());
}

QString readText(const QString &path)
{
    return QString::fromUtf8(kvtest::readFile(path));
}

// ASSERT_* in a void helper returns only from the helper; the calling test goes on, but the
// failure is still recorded.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QDateTime modified(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

/// The entries of the folder, hidden ones included.
QStringList entries(const QString &folder)
{
    // Listing hidden entries too, sorted by name, means a leftover hidden temporary file would
    // make the folder comparisons after a failed write fail.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

/// An application known to the environment whose one project holds assets with licence templates.
struct LicenceApp
{
    // Declared first, so it is destroyed last: the fixture and the fake project go away while the
    // folder still exists.
    QTemporaryDir root;
    envtest::EnvFixture fixture;
    std::shared_ptr<envtest::FakeProject> project = std::make_shared<envtest::FakeProject>();

    // The application lives in "app" and its one project in "app/p", and the application root is
    // mapped to itself. applicationInfo() is called with the stale flag set, after the fake and
    // the design folder are in place.
    LicenceApp()
    {
        auto app = std::make_shared<envtest::FakeApp>();
        app->dir = QDir(root.filePath(QStringLiteral("app")));
        project->dir = QDir(root.filePath(QStringLiteral("app/p")));
        app->projectList = {project};
        fixture.fake()->application = app;
        fixture.fake()->applicationRoots.insert(root.filePath(QStringLiteral("app")),
                                                root.filePath(QStringLiteral("app")));
        fixture.env()->designFolder = designPath();
        fixture.env()->applicationInfoStale = true;
        fixture.env()->applicationInfo();
    }

    // The design path lies inside the project folder, which is how the licence lookup gets from a
    // design to the project's assets.
    QString designPath() const { return root.filePath(QStringLiteral("app/p/d.velden")); }

    /// An asset folder "app/p/<name>" naming its template file "licence.txt" with the content.
    QString addTemplate(const QString &name, const QByteArray &content)
    {
        // Each call appends one more asset to the same project; the property names the template
        // relative to the asset folder, and the full path is returned for use in expected
        // warnings.
        const QString folder = root.filePath(QStringLiteral("app/p/") + name);
        kvtest::writeFile(folder + QStringLiteral("/licence.txt"), content);
        auto asset = std::make_shared<envtest::FakeAssetInstance>();
        asset->dir = QDir(folder);
        asset->props = QJsonObject{
            {"configurator_support", QJsonObject{{"codegen_license_template_file", "licence.txt"}}}};
        project->assets.append(asset);
        return folder + QStringLiteral("/licence.txt");
    }
};

} // namespace

TEST(KvGeneratedFileWriter, SentinelIsWrittenIntoANewDirectoryAndRewrittenOnEveryCall)
{
    QTemporaryDir root;
    const QString directory = root.filePath(QStringLiteral("gen/sources"));
    envtest::LocalLog log;
    // The empty name in the list is skipped: the expected header below lists only kvcfg.c and
    // kvcfg.h.
    const KvErrorInfo result =
        writeGeneratedFile(directory, {QStringLiteral("kvcfg.c"), QString(), QStringLiteral("kvcfg.h")},
                           QStringLiteral("kvcfg"));
    EXPECT_EQ(result.code(), 0);
    EXPECT_EQ(result.message(), QStringLiteral("Success!"));
    EXPECT_TRUE(log.lines().isEmpty()) << log.texts().join('\n').toStdString();

    const QString sentinel = directory + QStringLiteral("/kvcfg.timestamp");
    const QString r78(78, QLatin1Char('*'));
    QString licence;
    // Each licence line gets " * ", and an empty line gets " *" alone, so no line ends in a
    // trailing blank.
    for (const QString &line : builtInLicence().split(QLatin1Char('\n')))
        licence += (line.isEmpty() ? QStringLiteral(" *") : QStringLiteral(" * ") + line) + QLatin1Char('\n');
    // If the licence ends with a line feed, split leaves an empty last piece, and its " *\n" is
    // what chop(3) takes off.
    licence.chop(3); // the licence's last line feed stands before the closing ruler
    const QString expected = QStringLiteral("/*") + r78 + QStringLiteral("\n * File Name: kvcfg.timestamp\n *\n"
                                                                        " * Description:\n * ")
        + kSentinelDescription
        + QStringLiteral("\n * This file was automatically generated and should not be modified.\n"
                         " * kvcfg.c\n * kvcfg.h\n *\n *")
        + r78 + QLatin1Char('\n') + licence + QLatin1Char(' ') + r78 + QStringLiteral("/\n");
    EXPECT_EQ(readText(sentinel), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral(" * Copyright ") + year()));
    // Only the sentinel remains, so no temporary file is left behind by the write.
    EXPECT_EQ(entries(directory), QStringList{QStringLiteral("kvcfg.timestamp")});

    // A second call with the same content still rewrites the file.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    // The file is backdated three days; a time later than two days ago then proves it was written
    // again despite identical content, unlike saveGeneratedFile below.
    setModified(sentinel, past);
    EXPECT_EQ(writeGeneratedFile(directory, {QStringLiteral("kvcfg.c"), QStringLiteral("kvcfg.h")},
                                 QString(), QStringLiteral("kvcfg"))
                  .code(),
              0);
    EXPECT_GT(modified(sentinel), past.addDays(1));
    EXPECT_EQ(readText(sentinel), expected);

    // Without listed lines the notice is followed by the empty line alone.
    EXPECT_EQ(writeGeneratedFile(directory, {QString()}, QStringLiteral("other")).code(), 0);
    EXPECT_TRUE(readText(directory + QStringLiteral("/other.timestamp"))
                    .contains(QStringLiteral("should not be modified.\n *\n *") + r78 + QLatin1Char('\n')));
}

TEST(KvGeneratedFileWriter, FailuresAreReportedAndWriteNothing)
{
    QTemporaryDir root;
    // A regular file where the directory must go.
    const QString blocker = root.filePath(QStringLiteral("blocker"));
    kvtest::writeFile(blocker, "plain file");
    // "gen" cannot be made under a regular file; the call reports -1 with the fixed message and
    // leaves the blocker's bytes as they were.
    const KvErrorInfo uncreatable = writeGeneratedFile(blocker + QStringLiteral("/gen"), {QStringLiteral("a.c")},
                                                       QStringLiteral("kvcfg"));
    EXPECT_EQ(uncreatable.code(), -1);
    EXPECT_EQ(uncreatable.message(), QStringLiteral("Unable to create directory."));
    EXPECT_EQ(kvtest::readFile(blocker), QByteArray("plain file"));
    // createDirectory fails on a path held by a file but succeeds, with code 0, on a folder that
    // already exists.
    EXPECT_EQ(createDirectory(blocker).message(), QStringLiteral("Unable to create directory."));
    EXPECT_EQ(createDirectory(root.path()).code(), 0);

    // A directory in place of the sentinel: it cannot be replaced.
    const QString directory = root.filePath(QStringLiteral("gen"));
    // Writing "kvcfg.timestamp/keep" makes the sentinel's name a non-empty folder.
    kvtest::writeFile(directory + QStringLiteral("/kvcfg.timestamp/keep"), "kept");
    const KvErrorInfo occupied = writeGeneratedFile(directory, {QStringLiteral("a.c")}, QStringLiteral("kvcfg"));
    EXPECT_EQ(occupied.code(), -1);
    EXPECT_FALSE(occupied.message().isEmpty());
    EXPECT_NE(occupied.message(), QStringLiteral("Success!"));
    EXPECT_EQ(kvtest::readFile(directory + QStringLiteral("/kvcfg.timestamp/keep")), QByteArray("kept"));
    // The folder still holds only that entry, so the failed attempt left no partial file beside
    // it.
    EXPECT_EQ(entries(directory), QStringList{QStringLiteral("kvcfg.timestamp")});
}

TEST(KvGeneratedFileWriter, SentinelIsNeverWrittenThroughALinkOrOutOfItsDirectory)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &directory, const QString &outside)> plant;
        const char *baseName;
        const char *reason; // %1 the sentinel's path, %2 the directory
    };
    const Case cases[] = {
        {"a link at the sentinel",
         [](const QString &directory, const QString &outside) {
             ASSERT_TRUE(QDir().mkpath(directory));
             // The sentinel name is a link to the outside victim, so a write that followed it
             // would overwrite "precious".
             ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.timestamp"),
                                     directory + QStringLiteral("/kvcfg.timestamp")));
         },
         "kvcfg", "Cannot write %1: it is a link."},
        {"the directory is a link",
         [](const QString &directory, const QString &outside) { ASSERT_TRUE(QFile::link(outside, directory)); },
         "victim", "Cannot write %1: the folder %2 is a link."},
        {"a base name out of the directory",
         [](const QString &directory, const QString &) { ASSERT_TRUE(QDir().mkpath(directory)); },
         "../outside/victim", "Cannot write %1: it lies outside %2."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString directory = root.filePath(QStringLiteral("gen"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        kvtest::writeFile(outside + QStringLiteral("/victim.timestamp"), "precious");
        c.plant(directory, outside);

        const KvErrorInfo result =
            writeGeneratedFile(directory, {QStringLiteral("a.c")}, QString::fromUtf8(c.baseName));
        const QString path = directory + QLatin1Char('/') + QString::fromUtf8(c.baseName) + QStringLiteral(".timestamp");
        EXPECT_EQ(result.message(), QString::fromUtf8(c.reason).arg(path, directory));
        // In every case the victim keeps its bytes and "outside" gains no entry, so the refusal
        // happens before anything is written.
        EXPECT_EQ(kvtest::readFile(outside + QStringLiteral("/victim.timestamp")), QByteArray("precious"));
        EXPECT_EQ(entries(outside), QStringList{QStringLiteral("victim.timestamp")});
    }
}

TEST(KvGeneratedFileWriter, FailedSentinelWriteKeepsTheOldSentinel)
{
    QTemporaryDir root;
    const QString directory = root.filePath(QStringLiteral("gen"));
    // A first successful write gives the sentinel whose bytes must survive the failing one.
    ASSERT_EQ(writeGeneratedFile(directory, {QStringLiteral("old.c")}, QStringLiteral("kvcfg")).code(), 0);
    const QString sentinel = directory + QStringLiteral("/kvcfg.timestamp");
    const QByteArray old = kvtest::readFile(sentinel);

    KvErrorInfo result;
    {
        // Like a full disk: every write past the first bytes of a file fails.
        kvtest::FileSizeLimit limit(64);
        // The limit sits in its own block, so its lifetime ends before the checks read the files
        // back.
        ASSERT_TRUE(limit.isActive());
        // The new header is far over 64 bytes (its two rulers alone are 158), so this write cannot
        // complete under the limit.
        result = writeGeneratedFile(directory, {QStringLiteral("new.c")}, QStringLiteral("kvcfg"));
    }
    EXPECT_EQ(result.code(), -1);
    EXPECT_FALSE(result.message().isEmpty());
    EXPECT_NE(result.message(), QStringLiteral("Success!"));
    // The old sentinel survives byte for byte, and the entry check shows no partial new file was
    // left next to it.
    EXPECT_EQ(kvtest::readFile(sentinel), old);
    EXPECT_EQ(entries(directory), QStringList{QStringLiteral("kvcfg.timestamp")});
}

TEST(KvGeneratedFileWriter, SaveGeneratedFileTouchesOnlyChangedFiles)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("out/sub/kvcfg.c"));
    envtest::LocalLog log;
    // The missing folders "out/sub" are created on the way.
    EXPECT_EQ(saveGeneratedFile("int a;\n", path).message(), QStringLiteral("Success!"));
    EXPECT_EQ(kvtest::readFile(path), QByteArray("int a;\n"));

    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    setModified(path, past);
    const KvErrorInfo unchanged = saveGeneratedFile("int a;\n", path);
    EXPECT_EQ(unchanged.code(), 0);
    EXPECT_EQ(unchanged.message(), QStringLiteral("Success!"));
    // Identical content leaves the modification time exactly as backdated, yet the log below holds
    // two "saved" lines, one for each call.
    EXPECT_EQ(modified(path), past);
    EXPECT_EQ(log.texts(), QStringList(2, QStringLiteral("Successfully saved file %1.").arg(path)));

    EXPECT_EQ(saveGeneratedFile("int b;\n", path).code(), 0);
    EXPECT_EQ(kvtest::readFile(path), QByteArray("int b;\n"));

    // The file's folder cannot be made: a regular file stands in its way.
    const QString blocker = root.filePath(QStringLiteral("blocker"));
    kvtest::writeFile(blocker, "x");
    // The error names the folder that could not be made, not the file.
    const KvErrorInfo refused = saveGeneratedFile("int c;\n", blocker + QStringLiteral("/kvcfg.c"));
    EXPECT_EQ(refused.code(), -1);
    EXPECT_EQ(refused.message(), QStringLiteral("Failed to create directory: %1").arg(blocker));

    // A failed write is passed on as it is, and nothing is logged as saved.
    const int logged = int(log.lines().size());
    KvErrorInfo failed;
    {
        kvtest::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.isActive());
        // 27 bytes against a 4-byte limit; afterwards the file still holds the earlier "int b;\n",
        // so a failed write leaves the previous content in place.
        failed = saveGeneratedFile("int longer_than_the_limit;\n", path);
    }
    EXPECT_EQ(failed.code(), -1);
    EXPECT_TRUE(failed.message().contains(path)) << failed.message().toStdString();
    EXPECT_EQ(kvtest::readFile(path), QByteArray("int b;\n"));
    EXPECT_EQ(log.lines().size(), logged);
}

TEST(KvGeneratedFileWriter, DeleteFilesTable)
{
    QTemporaryDir root;
    const QDir directory(root.path());
    kvtest::writeFile(root.filePath(QStringLiteral("a.c")), "a");
    kvtest::writeFile(root.filePath(QStringLiteral("b.c")), "b");
    // Non-empty directories in place of files cannot be deleted as files, not even by root.
    kvtest::writeFile(root.filePath(QStringLiteral("x.c/keep")), "x");
    kvtest::writeFile(root.filePath(QStringLiteral("y.h/keep")), "y");

    struct Case
    {
        const char *name;
        QStringList files;
        QString message;
    };
    // The cases run in order on one shared folder. Relative names are resolved against the folder
    // and absolute names are used as given. A missing name counts as success, so "gone.c" is
    // absent from the joined failures, which keep list order.
    const Case cases[] = {
        {"a missing name", {QStringLiteral("missing.c")}, QStringLiteral("Success!")},
        {"a relative and an absolute name", {QStringLiteral("a.c"), root.filePath(QStringLiteral("b.c"))},
         QStringLiteral("Success!")},
        {"two names that cannot be removed", {QStringLiteral("x.c"), QStringLiteral("gone.c"), QStringLiteral("y.h")},
         QStringLiteral("Failed to delete x.c\nFailed to delete y.h")},
        {"nothing", {}, QStringLiteral("Success!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KvErrorInfo result = deleteFiles(c.files, directory);
        EXPECT_EQ(result.message(), c.message);
        // The code is 0 exactly when the message is "Success!", and -1 otherwise.
        EXPECT_EQ(result.code(), c.message == QStringLiteral("Success!") ? 0 : -1);
    }
    // After all the cases only the two undeletable folders remain: a.c and b.c were removed by the
    // second case.
    EXPECT_EQ(entries(root.path()), (QStringList{QStringLiteral("x.c"), QStringLiteral("y.h")}));
}

TEST(KvGeneratedFileWriter, LicenceHeaderTable)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> templates; // one asset each; a null entry names a directory
        QString expected;            // "%Y" for the year
    };
    // Lines whose first non-blank character is '#' are dropped and every "%YEAR" is replaced. A
    // template left with nothing, an empty one, a folder in its place or no template at all each
    // fall back to the built-in text.
    const Case cases[] = {
        {"%YEAR twice, comment lines dropped",
         {"Copyright %YEAR Someone\n# maintainers' note\n   # indented note\nSince %YEAR.\n"},
         "Copyright %Y Someone\nSince %Y.\n"},
        {"comment lines only: the built-in text", {"# only\n#notes"}, builtInLicence()},
        {"an empty template: the built-in text", {""}, builtInLicence()},
        {"a directory named as the template: the built-in text", {QByteArray()}, builtInLicence()},
        {"no template: the built-in text", {}, builtInLicence()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LicenceApp app;
        QStringList paths;
        for (const QByteArray &content : c.templates) {
            const QString path = app.addTemplate(QStringLiteral("asset%1").arg(paths.size()), content);
            // For a null entry the written file is swapped for a folder of the same name, so the
            // named template exists but cannot be read as a file.
            if (content.isNull()) {
                QFile::remove(path);
                QDir().mkpath(path);
            }
            paths.append(path);
        }
        envtest::LocalLog log;
        // c is const, so the expected text is copied before replace() edits it in place.
        EXPECT_EQ(licenseHeaderText(app.designPath()), QString(c.expected).replace(QStringLiteral("%Y"), year()));
        QStringList warnings;
        // isEmpty() is true for both "" and a null entry, so only the empty-template and folder
        // cases expect a read warning; a comment-only or missing template falls back silently.
        if (!paths.isEmpty() && (c.templates[0].isEmpty()))
            warnings.append(QStringLiteral("\"Failed to open/read license template file '%1'\"").arg(paths[0]));
        EXPECT_EQ(log.texts(), warnings);
    }

    // An empty source needs no environment and logs nothing.
    envtest::LocalLog log;
    // An empty source path gives the built-in text without touching the environment.
    EXPECT_EQ(licenseHeaderText(QString()), builtInLicence());
    EXPECT_TRUE(builtInLicence().startsWith(QStringLiteral("Copyright ") + year() + QLatin1Char(' ')));
    EXPECT_EQ(builtInLicence().count(QLatin1Char('\n')), 15);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(KvGeneratedFileWriter, TwoTemplatesWarnAndTheFirstReadableOneIsUsed)
{
    LicenceApp app;
    const QString one = app.addTemplate(QStringLiteral("one"), "placeholder");
    const QString two = app.addTemplate(QStringLiteral("two"), "placeholder");
    // The set's own order decides: the first one is made empty, so the second one is used.
    const QSet<QString> found = appCodegenLicenseTemplates(app.designPath());
    // Copying the set fixes the iteration order that licenseHeaderText is expected to follow: it
    // warns in that order and falls back from the first template to the second.
    const QStringList order(found.cbegin(), found.cend());
    ASSERT_EQ(order.size(), 2);
    EXPECT_TRUE(order.contains(one) && order.contains(two));
    kvtest::writeFile(order[0], "");
    kvtest::writeFile(order[1], "Second %YEAR\n");

    envtest::LocalLog log;
    EXPECT_EQ(licenseHeaderText(app.designPath()), QStringLiteral("Second ") + year() + QLatin1Char('\n'));
    // First comes the warning that two templates exist, naming both in set order, then the failed
    // read of the emptied first one; both are warnings.
    EXPECT_EQ(log.texts(),
              (QStringList{QStringLiteral("\"Multiple license templates found - %1, %2\"").arg(order[0], order[1]),
                           QStringLiteral("\"Failed to open/read license template file '%1'\"").arg(order[0])}));
    EXPECT_EQ(log.count(QtWarningMsg), 2);
}

TEST(KvGeneratedFileWriter, AppWriteGeneratedFileWritesThroughTheRegisteredWriter)
{
    QTemporaryDir out;
    const QString directory = out.filePath(QStringLiteral("GeneratedSource"));
    {
        // Without an application nothing is written.
        envtest::EnvFixture noApplication;
        // Registered while no application is known: the call succeeds with code 0 but creates no
        // folder.
        registerCodeWriter();
        EXPECT_EQ(appWriteGeneratedFile(directory, {QStringLiteral("kvcfg.c")}, QString()).code(), 0);
        EXPECT_FALSE(QFileInfo::exists(directory));
    }
    LicenceApp app;
    app.addTemplate(QStringLiteral("lib"), "Project licence %YEAR\n");
    // The writer registered in the inner block is still set after that fixture is gone, and the
    // ASSERT guards the call below.
    ASSERT_TRUE(codeWriter());
    const KvErrorInfo result =
        appWriteGeneratedFile(directory, {QStringLiteral("kvcfg.c"), QStringLiteral("kvcfg.h")}, app.designPath());
    // The writer is cleared right away so that tests run later start without one.
    setCodeWriter({});
    EXPECT_EQ(result.message(), QStringLiteral("Success!"));
    const QString text = readText(directory + QStringLiteral("/kvcfg.timestamp"));
    EXPECT_TRUE(text.contains(QStringLiteral(" * File Name: kvcfg.timestamp\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" * kvcfg.c\n * kvcfg.h\n")));
    // The project template's text, with its year filled in, reaches the sentinel, so the design
    // path is passed through to the licence lookup.
    EXPECT_TRUE(text.contains(QStringLiteral(" * Project licence ") + year() + QLatin1Char('\n')));

    // A failure of the writer comes back to the caller.
    const QString blocker = out.filePath(QStringLiteral("blocker"));
    kvtest::writeFile(blocker, "x");
    registerCodeWriter();
    // The writer's own directory failure message comes back to the caller unchanged.
    EXPECT_EQ(appWriteGeneratedFile(blocker + QStringLiteral("/gen"), {}, QString()).message(),
              QStringLiteral("Unable to create directory."));
    setCodeWriter({});
}
