/*
 * Tests how ZelProjectInfo reads, creates and keeps the project id stored in "project_info.json",
 * with each case using a fresh ProjectTree folder. Reading must turn a missing file into
 * fixedProjectId() and any malformed or non-string content into an empty id. createProjectId()
 * must write a braced, lowercase, version-4 style id that a new ZelProjectInfo on the same folder
 * reads back. When the write is refused or cut short, the call must return false and leave both
 * the id and the file as they were.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace tessaly::zel::zelqueryapi;
using querytest::ProjectTree;

TEST(ProjectId, ReadsTheIdFileAsATable)
{
    // One row per input: the name labels failures, the content is written as the file unless null,
    // and the id is what projectId() must return.
    const struct
    {
        const char *name;
        const char *content; // null: no file
        QString id;
    } cases[] = {
        {"missing file", nullptr, fixedProjectId()},
        {"good", R"({"project-id": "{abc}", "other": 1})", "{abc}"},
        {"empty object", "{}", ""},
        {"array", "[1, 2]", ""},
        {"not json", "{project", ""},
        {"number id", R"({"project-id": 7})", ""},
        {"empty id", R"({"project-id": ""})", ""},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE adds the row name to any failure inside this iteration, so a failing row
        // can be told apart from the others.
        SCOPED_TRACE(c.name);
        // A new tree per row, so a file written for one row can never be read by the next.
        ProjectTree tree;
        if (c.content)
            tree.file("project_info.json", c.content);
        // The info is built only after the file is in place, so the read sees this row's content.
        ZelProjectInfo info(nullptr, QDir(tree.project), 1, true);
        // Only a JSON object with a non-empty string "project-id" yields that string. Arrays,
        // broken JSON, a number or an empty string all give an empty id, while a missing file
        // gives the fixed id.
        EXPECT_EQ(info.projectId(), c.id);
    }
}

TEST(ProjectId, ProjectsWithoutFileShareTheFixedId)
{
    ProjectTree one;
    ProjectTree two;
    // Two distinct folders, neither with a file, must report the same id.
    EXPECT_EQ(ZelProjectInfo(nullptr, QDir(one.project), 1, true).projectId(),
              ZelProjectInfo(nullptr, QDir(two.project), 1, true).projectId());
    EXPECT_EQ(fixedProjectId().size(), 36);
}

TEST(ProjectId, CreatesABracedLowerCaseId)
{
    ProjectTree tree;
    ZelProjectInfo info(nullptr, QDir(tree.project), 1, true);
    ASSERT_TRUE(info.createProjectId());
    const QString first = info.projectId();
    // The pattern is braces around lowercase hex groups of 8-4-4-4-12, with the third group
    // starting with '4'.
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    // The file content is compared byte for byte: four-space indent, the id alone, and a trailing
    // newline.
    EXPECT_EQ(kvtest::readFile(tree.path("project_info.json")),
              QStringLiteral("{\n    \"project-id\": \"%1\"\n}\n").arg(first).toUtf8());
    // A second, independent info on the same folder proves the id was persisted and not only kept
    // in memory.
    EXPECT_EQ(ZelProjectInfo(nullptr, QDir(tree.project), 1, true).projectId(), first);

    // Creating again must replace the id, not keep the first one.
    ASSERT_TRUE(info.createProjectId());
    EXPECT_NE(info.projectId(), first);
    // Written through a temporary file: nothing else is left in the folder.
    EXPECT_EQ(QDir(tree.project).entryList(QDir::Files | QDir::Hidden), QStringList{"project_info.json"});
}

// A folder that refuses writes (not for root) and a write that fails half-way (for any user):
// the call answers false, the id is what the file there says, the file is unchanged.
TEST(ProjectId, FailedWriteKeepsWhatTheFileSays)
{
    // All four combinations of failure kind and pre-existing file.
    for (const bool readOnly : {true, false}) {
        for (const bool withFile : {false, true}) {
            SCOPED_TRACE(std::string(readOnly ? "read-only folder" : "short write") + (withFile ? ", file" : ""));
            ProjectTree tree;
            if (withFile)
                tree.file("project_info.json", R"({"project-id": "{old}"})");
            ZelProjectInfo info(nullptr, QDir(tree.project), 1, true);
            bool created = true;
            if (readOnly) {
                // The helper checks whether a read-only folder really refuses writes here. It does
                // not for root, and then the create call is skipped.
                const bool refuses = querytest::readOnlyFolderRefusesWrites(tree.project);
                if (refuses)
                    created = info.createProjectId();
                // Permissions are restored before the possible continue, so the tree can still be
                // removed and listed.
                QFile::setPermissions(tree.project, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                if (!refuses)
                    continue; // read-only folders take writes here
            } else {
                // Writes are capped at 8 bytes, too few for the id JSON, so the write fails
                // part-way through.
                querytest::FileSizeLimit limit(8);
                ASSERT_TRUE(limit.isActive());
                created = info.createProjectId();
            }
            EXPECT_FALSE(created);
            // Without a file the id falls back to the fixed one, so no half-made new id survives
            // the failure.
            EXPECT_EQ(info.projectId(), withFile ? QString("{old}") : fixedProjectId());
            // No temporary or partial file may be left in the folder.
            EXPECT_EQ(QDir(tree.project).entryList(QDir::Files | QDir::Hidden),
                      withFile ? QStringList{"project_info.json"} : QStringList());
            if (withFile)
                EXPECT_EQ(kvtest::readFile(tree.path("project_info.json")), R"({"project-id": "{old}"})");
        }
    }
}
