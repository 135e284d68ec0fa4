// The query layer's writers of files from outside go through the checked writer: a link at the
// file or a folder that leads out of the owner is refused, the file behind it left alone.
#include "query/api/queryapierrorlist.h"
#include "query/core/appprojectdataset.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/bspjson.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace tessaly::zel::zelqueryapi;

namespace {

// One writer of a file below the project, and how to call it.
struct WriterCase
{
    const char *name;
    const char *file; // below the project
    bool linkedFolder; // the file's folder links out of the project
    // Gets the project folder and the full file path, and returns whether the write reported
    // success.
    std::function<bool(const QString &project, const QString &path)> write;
};

bool writeZel(const QString &project, const QString &path)
{
    QueryAPIErrorList errors;
    const auto request = std::make_shared<ZelAssetRequest>(QUrl("https://git.example/N.git"), "V", "N",
                                                           ZelAssetRequest::Shared, "N/V", true);
    // Writes into the folder of path, with the project folder passed last. Success means no error
    // entries were added.
    request->writeZelFile(std::make_shared<ManifestDbMaker>(Version(3, 2)), QDir(QFileInfo(path).path()), false,
                          errors, project);
    return errors.isEmpty();
}

std::vector<WriterCase> writers()
{
    return {
        {"asset file, link at the file", "libs/N.zel", false, writeZel},
        {"asset file, linked libs folder", "libs/N.zel", true, writeZel},
        {"BSP description", "bsp/props.json", false,
         [](const QString &, const QString &path) {
             QueryAPIErrorList errors;
             BspJson json(&errors);
             // Load must succeed through the link, since precious is valid props JSON, so the
             // refusal has to come from save.
             return json.load(path) && json.save();
         }},
        {"make cache", "cache/.zelqueryapi", false,
         [](const QString &, const QString &path) {
             return AppProjectDataSet().writeCacheFile(path);
         }},
    };
}

TEST(CheckedWrites, ALinkAtTheFileOrAFolderLeadingOutIsRefused)
{
    for (const WriterCase &writer : writers()) {
        {
            SCOPED_TRACE(writer.name);
            const bool linkedFolder = writer.linkedFolder;
            QTemporaryDir dir;
            const QString project = dir.filePath("project");
            const QString outside = dir.filePath("outside");
            const QString path = project + "/" + writer.file;
            const QString name = QFileInfo(path).fileName();
            // Shaped as BSP props so the BSP writer can load it.
            const QByteArray precious = R"({"opt": {"props": {}}})";
            kvtest::writeFile(outside + "/" + name, precious);
            ASSERT_TRUE(QDir().mkpath(project));
            if (linkedFolder) {
                // The whole folder of the file is a link out, so the file path resolves inside
                // outside.
                ASSERT_TRUE(QFile::link(outside, QFileInfo(path).path()));
            } else {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                // The folder is real and only the file itself is a link to the outside file.
                ASSERT_TRUE(QFile::link(outside + "/" + name, path));
            }
            EXPECT_FALSE(writer.write(project, path));
            EXPECT_EQ(kvtest::readFile(outside + "/" + name), precious);
            // Nothing else, not even a hidden temporary, may appear next to the original file.
            EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{name});
        }
    }
}

} // namespace
