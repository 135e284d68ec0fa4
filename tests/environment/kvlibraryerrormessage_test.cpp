/*
 * Checks the error built when no device support library information is found for a design, and the
 * reading of device_library_hint_path from design files. An EnvFixture supplies a fake query
 * environment. Its operating mode, tools folder, application and tools database decide which note
 * and which remedy follow the fixed message. Expected texts are assembled from kMessage, a
 * "Suggested solution(s)" header and the suggestions separated by blank lines. Hint paths are read
 * only from the root element, split on semicolons and resolved against the design's folder.
 * Hostile design files give no paths, return quickly and leave one warning naming the file.
 */
#include "tests/common/kvhostilefiles.h"
#include "tests/environment/environmenttestsupport.h"
#include "toolkit/core/kvinputfile.h"

#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvlibraryinfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

const QString kMessage = "No 'device support library' information found.";
// The command-line remedy expected when the design names no hint paths.
const QString kPlaceholderRemedy = "Use the 'library' command line option to manually provide the information "
                                   "needed.\n--library <COMMA_SEPARATED_LIST_OF_LIBRARIES>";

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are made first because the designs lie in subfolders of a fresh temporary
    // folder. A failed ASSERT here only leaves the helper, not the test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// For example, {"A", "B"} gives kMessage + " Suggested solution(s):\n\nA\n\nB".
QString withSolutions(const QStringList &suggestions)
{
    return kMessage + " Suggested solution(s):\n\n" + suggestions.join("\n\n");
}

// A tools database with one tool holding the program "shelfkeep" under the given display name, so
// the remedy can be shown to use that display name.
std::shared_ptr<FakeToolDb> toolsWithLibraryManager(const QString &displayName)
{
    auto db = std::make_shared<FakeToolDb>();
    auto tool = std::make_shared<Tool>(QStringLiteral("com.shelf"), QStringLiteral("shelf"), QDir("/tools/shelf"));
    tool->addProgram(Program(tool, QStringLiteral("shelfkeep"), displayName, QStringLiteral("shelfkeep"),
                             QStringLiteral("exe")));
    db->list.append(tool);
    return db;
}

} // namespace

TEST(KvLibraryErrorMessage, LocalContentNoteByOperatingMode)
{
    const QString update = "Note: Local content is being used. Run '%1' to update its content before attempting "
                           "to update the libraries.";
    const QString maybe = "Note: If local content is being used. Run '%1' to update its content before "
                          "attempting to update the libraries.";
    struct Case
    {
        std::optional<int> mode; // none: no query environment
        QString tools;
        QString note;
    };
    // Modes 0 and 7 add a note with the bare command, mode 7 in the "If local content" wording.
    // Mode 2 with a tools folder puts the command under that folder. Modes 1 and 3 add no note. No
    // environment at all still gives the placeholder remedy.
    const Case cases[] = {
        {0, QString(), update.arg("stashel-cli --update-existing")},
        {2, "/suite/tools_5.50", update.arg("/suite/tools_5.50/stashel-cli/stashel-cli --update-existing")},
        {1, "/suite/tools_5.50", QString()},
        {3, QString(), QString()},
        {7, QString(), maybe.arg("stashel-cli --update-existing")},
        {std::nullopt, QString(), QString()},
    };
    QTemporaryDir root;
    const QString design = root.filePath("work/d.velden");
    writeFile(design, "<design/>");
    for (const Case &c : cases) {
        // -1 labels the case without a query environment in the trace.
        SCOPED_TRACE(c.mode ? c.mode.value() : -1);
        // Passing false builds the fixture without a query environment, matching a case with no
        // mode.
        EnvFixture fixture(c.mode.has_value());
        if (c.mode) {
            fixture.fake()->mode = *c.mode;
            fixture.fake()->resolvedTools = c.tools;
        }
        QStringList expected;
        // Any note comes before the remedy in the suggestion list.
        if (!c.note.isEmpty())
            expected.append(c.note);
        expected.append(kPlaceholderRemedy);
        EXPECT_EQ(noLibraryInfoError(design).message(), withSolutions(expected));
        EXPECT_EQ(noLibraryInfoError(design).code(), -1);
    }
    // Every fixture has been destroyed by now, so no environment is loaded and the internal error
    // replaces the usual message.
    EXPECT_EQ(noLibraryInfoError(design).message(),
              "Internal error in KvZelEnv::libraryErrorMessage. No environment loaded");
}

TEST(KvLibraryErrorMessage, ApplicationRemedyNamesTheLibraryManager)
{
    struct Case
    {
        const char *label;
        std::shared_ptr<FakeToolDb> tools;
        QString manager;
    };
    // With no tools database, or a database without the program, the remedy names "shelfkeep";
    // otherwise it names the program's display name.
    const Case cases[] = {
        {"no tools database", nullptr, "shelfkeep"},
        {"tools without the program", std::make_shared<FakeToolDb>(), "shelfkeep"},
        {"the program's display name", toolsWithLibraryManager("Shelf Keeper"), "Shelf Keeper"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EnvFixture fixture;
        FakeOrvaneEnv *query = fixture.fake();
        query->tools = c.tools;
        auto app = std::make_shared<FakeApp>();
        app->dir = QDir("/apps/a");
        query->application = app;
        // The mapping makes /apps/a an application root, so a design below it gets the application
        // remedy with the make command for that folder.
        query->applicationRoots.insert("/apps/a", "/apps/a");
        EXPECT_EQ(noLibraryInfoError("/apps/a/p/d.velden").message(),
                  withSolutions({QString("Use '%1' or run 'make -C \"/apps/a\" fetchlibs' to update the libraries in "
                                         "the application.")
                                     .arg(c.manager)}));
    }
}

TEST(KvLibraryErrorMessage, CommandLineRemedyAndStoredDesignPath)
{
    QTemporaryDir root;
    const QString work = root.filePath("work");
    QDir().mkpath(root.filePath("libs/one"));
    const QString hinted = root.filePath("work/hinted.velden");
    // In "../libs/one;;missing/two" the empty part is skipped. The existing folder comes back
    // canonical, and the missing one stays as the work folder joined with "missing/two"; both are
    // then joined by a comma after --library.
    writeFile(hinted, "<?xml version=\"1.0\"?>\n<design device_library_hint_path=\"../libs/one;;missing/two\">"
                      "<device/></design>");
    const QString plain = root.filePath("work/plain.velden");
    writeFile(plain, "<design/>");
    const QString bsp = root.filePath("TARGET_board/app/d.velden");
    // A bsp.mk beside the application folder marks the design under TARGET_board as a
    // board-support package.
    writeFile(root.filePath("TARGET_board/bsp.mk"), "");
    writeFile(bsp, "<design/>");

    EnvFixture fixture;
    const QString hintRemedy = QString("Use the 'library' command line option to manually provide the information "
                                       "needed.\n--library %1,%2")
                                   .arg(QDir(root.filePath("libs/one")).canonicalPath(), work + "/missing/two");
    EXPECT_EQ(noLibraryInfoError(hinted).message(), withSolutions({hintRemedy}));
    EXPECT_EQ(fixture.env()->designFolder, hinted); // nothing stored before: the path stays
    EXPECT_EQ(noLibraryInfoError(plain).message(), withSolutions({kPlaceholderRemedy}));
    EXPECT_EQ(fixture.env()->designFolder, hinted); // the stored path is put back
    // A board-support package outside an application: no remedy and no note, the message as it is.
    EXPECT_EQ(noLibraryInfoError(bsp).message(), kMessage);
    // Any message other than kMessage is also returned unchanged for such a design.
    EXPECT_EQ(KvZelEnv::libraryErrorMessage("Other.", bsp).message(), "Other.");
}

TEST(KvLibraryErrorMessage, HintPathsOfDesignFiles)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath("libs/a"));
    struct Case
    {
        const char *label;
        QByteArray content; // empty: no file
        QStringList paths;  // relative to the root; "=" marks the canonical form
    };
    const QString canonicalA = QDir(root.filePath("libs/a")).canonicalPath();
    // Only the root element's attribute counts. An existing folder comes back canonical, a missing
    // relative one as the root joined with it, and an absolute part as written.
    const Case cases[] = {
        {"no file", QByteArray(), {}},
        {"not XML", "just text", {}},
        {"no attribute", "<design/>", {}},
        {"empty parts only", "<design device_library_hint_path=\";;\"/>", {}},
        {"root attribute only", "<design><x device_library_hint_path=\"libs/a\"/></design>", {}},
        {"resolved against the folder", "<design device_library_hint_path=\"libs/a;libs/b\"/>",
         {canonicalA, root.filePath("libs/b")}},
        {"absolute part", "<design device_library_hint_path=\"/nowhere/lib\"/>", {"/nowhere/lib"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString design = root.filePath("d.velden");
        // Removing the file before each case makes the "no file" case real. Empty content skips
        // writing altogether.
        QFile::remove(design);
        if (!c.content.isEmpty())
            writeFile(design, c.content);
        EXPECT_EQ(readLibraryHintPaths(design), c.paths);
    }
    // An empty design path gives an empty list.
    EXPECT_TRUE(readLibraryHintPaths(QString()).isEmpty());
    EXPECT_TRUE(libraryLocationsHelpText().startsWith("Pre-Orvane 3.0 designs:\n"));
    EXPECT_TRUE(libraryLocationsHelpText().endsWith("in the 'libs' subfolder."));
}

// The design is a file from outside: a pipe, a device, a folder, a file too large or one that
// declares a document type gives no hints, at once, and the refusal names it.
TEST(KvLibraryErrorMessage, HostileDesignFilesGiveNoHintPaths)
{
    QTemporaryDir root;
    const QString design = root.filePath("d.velden");
    std::vector<std::pair<std::string, std::function<void()>>> makers;
    for (const kvtest::HostileCase &c : kvtest::hostileCases())
        makers.emplace_back(c.name, [&design, c] {
            kvtest::makeHostileFile(c.kind, design, velden::config_toolkit::kvinputbound::kDesign);
        });
    // The file declares an entity whose expansion would be a hint path; the expected empty result
    // means the entity is not expanded into one.
    makers.emplace_back("document type", [&design] {
        writeFile(design, "<!DOCTYPE d [<!ENTITY e \"libs/a\">]><d device_library_hint_path=\"&e;\"/>");
    });
    for (const auto &[name, make] : makers) {
        SCOPED_TRACE(name);
        make();
        // Seeded with a non-empty value so that an empty result proves the call assigned it.
        QStringList paths{"unread"};
        QStringList warnings;
        // A time limit guards against reads that block, such as on a pipe or device.
        ASSERT_TRUE(kvtest::returnsWithinASecond(root.path(), [&] {
            warnings = kvtest::warningsDuring([&] { paths = readLibraryHintPaths(design); });
        }));
        EXPECT_TRUE(paths.isEmpty());
        // Exactly one warning names the design, and the joined warnings are printed if the count
        // differs.
        EXPECT_EQ(warnings.filter(design).size(), 1) << warnings.join('\n').toStdString();
        // Removed so the next maker starts without a file at that path.
        QFile::remove(design);
    }
}
