// The make fragments "zel.mk" and "app.mk" against golden files, and the makefile TARGET edit.
#include "query/core/projects/zelprojectchangemgr.h"

#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/core/logger.h"
#include "query/core/projects/zelprojectinfo.h"
#include "query/core/queryinputbound.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"

#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using querytest::entries;
using querytest::ProjectTree;

namespace {

// Stub tool database in which only allPrograms() and tools() return data; every lookup returns an
// empty result.
class FakeToolDb : public IToolDb
{
public:
    int toolCount() const override { return 0; }
    std::shared_ptr<Tool> findToolById(const QString &) const override { return {}; }
    std::shared_ptr<Tool> findToolByName(const QString &) const override { return {}; }
    QList<std::shared_ptr<const Program>> allPrograms() const override { return programs; }
    QList<std::shared_ptr<const Program>> programsWithIcon() const override { return {}; }
    std::shared_ptr<const Program> findProgram(const QString &) const override { return {}; }
    QList<std::shared_ptr<const Program>> programsForExtension(const QString &, bool &) const override { return {}; }
    const QList<std::shared_ptr<Tool>> &tools() const override { return m_tools; }
    QList<DocumentationLink> documentation() const override { return {}; }
    std::shared_ptr<const Program> programById(const QString &) const override { return {}; }

    // Builds a Program from the given names, open-file option and make targets, and appends it to
    // programs. It returns the non-const pointer so a caller can chain addExtensions().
    std::shared_ptr<Program> add(const QString &shortName, const QString &displayName, const QString &type,
                                 const QString &openFile, const QStringList &prjTargets, const QStringList &appTargets)
    {
        auto program = std::make_shared<Program>(nullptr, shortName, displayName, QString(), type);
        program->setShortName(shortName);
        program->setOpenFile(openFile);
        program->setPrjMakeTargets(prjTargets);
        program->setAppMakeTargets(appTargets);
        programs.append(program);
        return program;
    }

    QList<std::shared_ptr<const Program>> programs;

private:
    QList<std::shared_ptr<Tool>> m_tools;
};

// A file that cannot be opened reads as the marker "<missing>", so a missing output fails a
// comparison with a golden file instead of matching an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray golden(const char *name)
{
    // Golden files live under the compile-time KV_FIXTURES_DIR fixtures folder.
    return readAll(QStringLiteral(KV_FIXTURES_DIR "/projects/makefiles/") + QLatin1String(name));
}

// Owns the tree, project, error list, logger and manager. manager() must run before a test uses
// mgr. mgr is declared last, so it is destroyed before the objects whose addresses it holds.
class MakeFilesTest : public ::testing::Test
{
protected:
    /// A project with local, shared, global and absolute libraries, the device database, the
    /// active BSP and another one, and register map files.
    ZelProjectChangeMgr &manager(int appKind, bool withAbsolute = false)
    {
        tree.assetFile("deps/a.zel", "a", "$$LOCAL$$/a");
        tree.assetFile("deps/device-db.zel", "device-db", "$$LOCAL$$/device-db");
        tree.assetFile("deps/b.zel", "b", "$$ASSET_REPO$$/b/c1");
        tree.assetFile("libs/my-lib.zel", "my-lib", "$$GLOBAL$$/my-lib/c1");
        tree.assetFile("deps/TARGET_B.zel", "TARGET_B", "$$LOCAL$$/TARGET_B");
        tree.assetFile("deps/TARGET_C.zel", "TARGET_C", "$$LOCAL$$/TARGET_C");
        // The absolute library points into the tree root, so its path is absolute and different
        // for each run.
        if (withAbsolute)
            tree.assetFile("deps/abs.zel", "abs", "$$ABSOLUTE$$" + tree.root.filePath("abs"));
        // Library "a" maps two components to register map files, while the project enables only
        // components A and B.
        tree.file("libs/a/props.json", "{\"opt\": {\"svd\": {\"COMPONENT_A\": \"svd/a.svd\", \"COMPONENT_Z\": "
                                       "\"z.svd\"}}}");
        tree.file("libs/device-db/props.json", "{}");
        tree.bsp("../bsps/TARGET_B");
        project = tree.make(appKind, appKind == 1);
        project->setDevice("DEV1");
        project->setComponents({"A", "B"});
        project->setDeviceProgramIds("prog1 prog3");
        // The asset scan must succeed before the manager exists. The errors are then cleared so
        // each test sees only errors raised by the manager.
        EXPECT_TRUE(project->rescanAssets(errors)) << entries(errors).join('\n').toStdString();
        errors.clear();
        // The manager keeps the addresses of logger, errors and project, which is why all three
        // are fixture members.
        mgr = std::make_unique<ZelProjectChangeMgr>(&logger, &errors, project.get(), nullptr, 0, LoadFlags::NONE,
                                                    QDir());
        return *mgr;
    }

    std::shared_ptr<FakeToolDb> tools()
    {
        auto db = std::make_shared<FakeToolDb>();
        // prog1 is among the device program ids, has an open option and gets extensions. "other"
        // is not among those ids, and prog3 is among them but has no open option.
        db->add("prog1", "Pin Tool", "all", "--open", {"config", "config_nineteen_ch1", "abcdefghijklmnopqrstuvwxy"},
                {"config", "pins"})
            ->addExtensions({"cfgx", "other"});
        db->add("other", "Other", "project", "--open", {"skipped"}, {"prj_only"});
        db->add("prog3", "No Open", "bsp", QString(), {"skipped_too"}, {});
        return db;
    }

    ProjectTree tree;
    std::shared_ptr<ZelProjectInfo> project;
    QueryAPIErrorList errors;
    Logger logger;
    std::unique_ptr<ZelProjectChangeMgr> mgr;
};

TEST_F(MakeFilesTest, TypedProjectFragmentsMatchTheGoldenFiles)
{
    ZelProjectChangeMgr &m = manager(2);
    ASSERT_TRUE(m.writeZelMk(tools())) << entries(errors).join('\n').toStdString();
    EXPECT_EQ(readAll(tree.path("libs/zel.mk")).toStdString(), golden("zel-typed.mk").toStdString());
    ASSERT_TRUE(m.writeAppMk(tools()));
    EXPECT_EQ(readAll(tree.path("libs/app.mk")).toStdString(), golden("app.mk").toStdString());
    EXPECT_TRUE(errors.isEmpty()) << entries(errors).join('\n').toStdString();

    // Without a tools database: no editor targets, and "app.mk" holds the header only.
    ASSERT_TRUE(m.writeZelMk(nullptr));
    EXPECT_FALSE(readAll(tree.path("libs/zel.mk")).contains("graphical editors"));
    // An empty database gives app.mk equal to the golden file cut just before its first "config "
    // target line, that is, the header alone.
    ASSERT_TRUE(m.writeAppMk(std::make_shared<FakeToolDb>()));
    EXPECT_EQ(readAll(tree.path("libs/app.mk")), golden("app.mk").left(golden("app.mk").indexOf("config ")));
}

TEST_F(MakeFilesTest, UntypedProjectFragmentMatchesItsGoldenFile)
{
    ZelProjectChangeMgr &m = manager(1, true);
    ASSERT_TRUE(m.writeZelMk(tools())) << entries(errors).join('\n').toStdString();
    EXPECT_EQ(readAll(tree.path("libs/zel.mk")).toStdString(), golden("zel-untyped.mk").toStdString());

    // A new active target changes which BSP request counts.
    m.changeActiveTarget("C", 0);
    ASSERT_TRUE(m.writeZelMk(nullptr));
    const QByteArray text = readAll(tree.path("libs/zel.mk"));
    EXPECT_TRUE(text.contains("COMPONENTS += MW_TARGET_C\n"));
    EXPECT_FALSE(text.contains("TARGET_B"));
}

TEST_F(MakeFilesTest, NamesAndPathsThatWouldAddMakeCodeAreRefused)
{
    struct Case
    {
        const char *name;
        QByteArray svd;
        QString device;
        QString refused;
    };
    // The "\\n" is a JSON escape, so after parsing the path holds a real line end. That is why the
    // expected message shows a newline.
    const Case cases[] = {
        {"shell call in a register map path", "$(shell touch /tmp/x)", "DEV1",
         "4:The path '$(shell touch /tmp/x)' cannot be written into '%1': it holds a line end, '$', '#' or ':'."},
        {"line end in a register map path", "a.svd\\nall:", "DEV1",
         "4:The path 'a.svd\nall:' cannot be written into '%1': it holds a line end, '$', '#' or ':'."},
        {"colon in the device name", "a.svd", "DEV:1",
         "4:The name 'DEV:1' cannot be written into '%1': only letters, digits, '_', '.' and '-' are allowed."},
    };
    ZelProjectChangeMgr &m = manager(2);
    // A good zel.mk is written first; every refused write must leave it byte for byte unchanged.
    ASSERT_TRUE(m.writeZelMk(nullptr));
    const QString path = tree.path("libs/zel.mk");
    const QByteArray before = readAll(path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // props.json is rewritten and rescanned so the new register map path reaches the manager.
        tree.file("libs/a/props.json", "{\"opt\": {\"svd\": {\"COMPONENT_A\": \"" + c.svd + "\"}}}");
        ASSERT_TRUE(project->rescanAssets(errors));
        project->setDevice(c.device);
        EXPECT_FALSE(m.writeZelMk(nullptr));
        EXPECT_EQ(entries(errors), QStringList{c.refused.arg(path)});
        EXPECT_EQ(readAll(path), before);
    }
}

TEST_F(MakeFilesTest, LibsFolderThatCannotBeMade)
{
    ZelProjectChangeMgr &m = manager(1);
    // A regular file named "blocker" sits where a folder is needed, so "blocker/libs" cannot be
    // created. Both writes fail, and the expected list holds a single entry.
    tree.file("blocker");
    project->setLibsDir(QDir(tree.path("blocker/libs")));
    EXPECT_FALSE(m.writeZelMk(nullptr));
    EXPECT_FALSE(m.writeAppMk(nullptr));
    EXPECT_EQ(entries(errors), QStringList{"4:cannot create libs folder '" + tree.path("blocker/libs") + "'"});
}

TEST_F(MakeFilesTest, TargetLineOfTheMakefileKeepsItsLineEnds)
{
    // CRLF line ends, an indented TARGET, a TARGET_X that must not match, and a last line with no
    // line end.
    const QByteArray crlf = "A=1\r\nTARGET = B\r\n  TARGET=B\r\nTARGET_X=1\r\nlast";
    tree.file("Makefile", crlf);
    ZelProjectChangeMgr &m = manager(1);
    // No active-target change yet, so the file must stay as it is.
    EXPECT_TRUE(m.updateMakefileTarget()); // no new target: untouched
    m.changeActiveTarget("B", 0);
    EXPECT_TRUE(m.updateMakefileTarget()); // the project's own target: untouched
    EXPECT_EQ(readAll(tree.path("Makefile")), crlf);

    m.changeActiveTarget("Kit", 0);
    ASSERT_TRUE(m.updateMakefileTarget()) << entries(errors).join('\n').toStdString();
    // Both TARGET lines become "TARGET=Kit" without indent or spaces. The CRLF ends, TARGET_X and
    // the unterminated last line are kept.
    EXPECT_EQ(readAll(tree.path("Makefile")), "A=1\r\nTARGET=Kit\r\nTARGET=Kit\r\nTARGET_X=1\r\nlast");

    // Only a "makefile": that one.
    QFile::remove(tree.path("Makefile"));
    // With no "Makefile" present, the lowercase "makefile" is the one edited.
    tree.file("makefile", "TARGET=B\n");
    ASSERT_TRUE(m.updateMakefileTarget());
    EXPECT_EQ(readAll(tree.path("makefile")), "TARGET=Kit\n");
}

TEST_F(MakeFilesTest, ProjectBelowTheApplicationEditsTheCommonFile)
{
    tree.file("Makefile", "TARGET=B\n");
    tree.file("../common.mk", "TARGET=B\n");
    ZelProjectChangeMgr &m = manager(2);
    // For a type-2 project that has a "../common.mk", the edit goes there and the project's own
    // Makefile stays unchanged.
    m.changeActiveTarget("APP_K", 0);
    ASSERT_TRUE(m.updateMakefileTarget());
    EXPECT_EQ(readAll(tree.path("../common.mk")), "TARGET=APP_K\n");
    EXPECT_EQ(readAll(tree.path("Makefile")), "TARGET=B\n");
}

TEST_F(MakeFilesTest, MakefileEditFailuresLeaveTheFile)
{
    tree.file("Makefile", "TARGET=B\n");
    ZelProjectChangeMgr &m = manager(1);
    const QString makefile = tree.path("Makefile");
    // Each name holds a character outside letters, digits, '_', '.' and '-': a line end, '$' with
    // parentheses, or ':'.
    for (const QString &target : {QString("K\nall:"), QString("$(shell rm -rf x)"), QString("a:b")}) {
        SCOPED_TRACE(target.toStdString());
        errors.clear();
        m.changeActiveTarget(target, 0);
        EXPECT_FALSE(m.updateMakefileTarget());
        EXPECT_EQ(entries(errors), QStringList{"4:The name '" + target + "' cannot be written into '" + makefile
                                               + "': only letters, digits, '_', '.' and '-' are allowed."});
        EXPECT_EQ(readAll(makefile), "TARGET=B\n");
    }

    const QString failure = "4:Unable to open the makefile to update the target. Make sure that the makefile exists "
                            "and has read/writeable permissions. Makefile: %1.";
    m.changeActiveTarget("Kit", 0);
    QFile::setPermissions(makefile, QFile::ReadOwner | QFile::ReadOther);
    // The root is kept writable and listable by its owner, so only the project folder, made
    // read-only below, blocks the write.
    QFile::setPermissions(tree.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                | QFile::ExeOther);
    {
        querytest::ReadOnlyFolder readOnly(tree.project);
        // The read-only check runs only when the folder really refuses writes, which is not the
        // case for root.
        if (readOnly.isActive()) {
            errors.clear();
            EXPECT_FALSE(m.updateMakefileTarget());
            EXPECT_EQ(entries(errors), QStringList{failure.arg(makefile)});
        }
    }
    EXPECT_EQ(readAll(makefile), "TARGET=B\n");
    // Write access is restored so the file can be removed next.
    QFile::setPermissions(makefile, QFile::ReadOwner | QFile::WriteOwner);

    errors.clear();
    QFile::remove(makefile);
    // With neither file present, the error names the lowercase "makefile" path.
    EXPECT_FALSE(m.updateMakefileTarget());
    EXPECT_EQ(entries(errors), QStringList{failure.arg(tree.path("makefile"))});
}

// The edit reads the makefile as a regular file within its bound only; the edit writes, so a link
// at the makefile leads to a named pipe of the test, never to a device.
TEST_F(MakeFilesTest, MakefileEditRefusesAHostileMakefileAtOnce)
{
    const QString failure = "4:Unable to open the makefile to update the target. Make sure that the makefile exists "
                            "and has read/writeable permissions. Makefile: %1.";
    tree.file("Makefile", "TARGET=B\n");
    ZelProjectChangeMgr &m = manager(1);
    m.changeActiveTarget("Kit", 0);
    const QString makefile = tree.path("Makefile");
    const QString pipe = tree.root.filePath("pipe");
    // The named pipe stands in for a device: opening it for reading would block until a writer
    // appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    for (const kvtest::HostileCase &hostile : kvtest::hostileCases()) {
        SCOPED_TRACE(hostile.name);
        QFile::remove(makefile);
        // The link-to-device case is pointed at the test's pipe; every other hostile kind is built
        // by the helper against the makefile input bound.
        if (hostile.kind == kvtest::HostileKind::LinkToDevZero)
            ASSERT_TRUE(QFile::link(pipe, makefile));
        else
            kvtest::makeHostileFile(hostile.kind, makefile, queryinputbound::kMakefile);
        // The folder is snapshotted before each call, so any file the edit creates or changes is
        // caught.
        const QStringList before = kvtest::folderSnapshot(tree.root.path());
        errors.clear();
        bool updated = true;
        // The time limit catches an edit that blocks on the pipe instead of refusing the file at
        // once.
        EXPECT_TRUE(kvtest::returnsWithinASecond(tree.root.path(), [&] { updated = m.updateMakefileTarget(); }));
        EXPECT_FALSE(updated);
        EXPECT_EQ(entries(errors), QStringList{failure.arg(makefile)});
        EXPECT_EQ(kvtest::folderSnapshot(tree.root.path()), before);
    }
}

} // namespace
