// The readers of a project scan take only regular files within their bound, refusing a FIFO, a
// device, a folder or an oversized file at once and naming it: "props.json" of assets and BSPs,
// version files and ".kvignore" files.
#include "query/api/queryapierrorlist.h"
#include "query/core/projects/bspjson.h"
#include "query/core/projects/scancache.h"
#include "query/core/projects/zelassetinstance.h"
#include "query/core/projects/zelbspinstance.h"
#include "query/core/projects/zelprojectinfo.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"
#include "toolkit/core/kvinputfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tessaly::zel::zelqueryapi;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

namespace {

struct Reader
{
    const char *name;
    const char *file;      // the file the reader reads in the folder
    qint64 bound;          // its bound
    QByteArray plain;      // a good file of its kind
    /// Reads the folder's file; whether it went well and the messages.
    std::function<bool(const QString &folder, QStringList &messages)> read;
};

const QList<Reader> &readers()
{
    static const QList<Reader> list{
        {"scan cache", "props.json", kvinputbound::kProperties, "{}",
         [](const QString &folder, QStringList &messages) {
             ScanCache cache;
             const ScanCache::FileRead read = cache.read(folder + "/props.json");
             if (!read.opened)
                 messages.append(folder + "/props.json: " + read.errorString);
             return read.opened && read.bytes == "{}";
         }},
        {"BSP properties", "props.json", kvinputbound::kProperties, R"({"capabilities": ["a"]})",
         [](const QString &folder, QStringList &messages) {
             QueryAPIErrorList errors;
             BspJson json(&errors);
             const bool loaded = json.load(folder + "/props.json");
             messages = querytest::entries(errors);
             return loaded;
         }},
        {"asset properties", "props.json", kvinputbound::kProperties, R"({"core": {"version": "1.2"}})",
         [](const QString &folder, QStringList &messages) {
             QueryAPIErrorList errors;
             const bool made = bool(ZelAssetInstance::create(errors, QDir(folder)));
             messages = querytest::entries(errors);
             return made;
         }},
        {"BSP folder", "props.json", kvinputbound::kProperties, "{}",
         [](const QString &folder, QStringList &messages) {
             QueryAPIErrorList errors;
             const bool made = bool(ZelBspInstance::create(errors, QDir(folder)));
             messages = querytest::entries(errors);
             return made;
         }},
        {"version.xml", "version.xml", kvinputbound::kDescription, "<version>1.2</version>",
         [](const QString &folder, QStringList &messages) {
             QueryAPIErrorList errors;
             // A version file that cannot be read is only a warning.
             const bool made = bool(ZelAssetInstance::create(errors, QDir(folder)));
             messages = querytest::entries(errors);
             return made && messages.isEmpty();
         }},
        {"version.txt", "version.txt", kvinputbound::kDescription, "1.2\n",
         [](const QString &folder, QStringList &messages) {
             QueryAPIErrorList errors;
             const bool made = bool(ZelAssetInstance::create(errors, QDir(folder)));
             messages = querytest::entries(errors);
             return made && messages.isEmpty();
         }},
        {".kvignore", ".kvignore", kvinputbound::kProperties, "build\n",
         [](const QString &folder, QStringList &messages) {
             querytest::ProjectTree tree;
             QueryAPIErrorList errors;
             FileInfoSet ignored;
             tree.make()->readIgnoreFile(folder + "/.kvignore", ignored, errors);
             messages = querytest::entries(errors);
             return errors.isEmpty();
         }},
    };
    return list;
}

/// A part of the reason each hostile kind is refused with.
QString reasonOf(kvtest::HostileKind kind)
{
    switch (kind) {
    case kvtest::HostileKind::Fifo:
    case kvtest::HostileKind::LinkToDevZero:
        return "no regular file";
    case kvtest::HostileKind::LinkToFolder:
        return "it is a folder";
    case kvtest::HostileKind::OverBound:
    case kvtest::HostileKind::SparseOverBound:
        return "more than";
    }
    return QString();
}

TEST(ScanReaders, EveryReaderTakesAPlainFileAndRefusesAHostileOneAtOnceNamingIt)
{
    for (const Reader &reader : readers()) {
        SCOPED_TRACE(reader.name);
        {
            QTemporaryDir dir;
            kvtest::writeFile(dir.filePath(reader.file), reader.plain);
            QStringList messages;
            EXPECT_TRUE(reader.read(dir.path(), messages)) << messages.join('\n').toStdString();
        }
        for (const kvtest::HostileCase &hostile : kvtest::hostileCases()) {
            SCOPED_TRACE(hostile.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(reader.file);
            kvtest::makeHostileFile(hostile.kind, path, reader.bound);
            QStringList messages;
            bool read = true;
            kvtest::returnsWithinASecond(dir.path(), [&] { read = reader.read(dir.path(), messages); });
            EXPECT_FALSE(read);
            const QString text = messages.join('\n');
            EXPECT_TRUE(text.contains(path)) << text.toStdString();
            EXPECT_TRUE(text.contains(reasonOf(hostile.kind))) << text.toStdString();
        }
    }
}

TEST(ScanReaders, AProjectScanEndsWithAnErrorNamingTheHostileFileOfABsp)
{
    const struct
    {
        const char *file;
        kvtest::HostileKind kind;
    } cases[] = {{"props.json", kvtest::HostileKind::Fifo}, {"props.json", kvtest::HostileKind::LinkToDevZero},
                 {".kvignore", kvtest::HostileKind::OverBound}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        querytest::ProjectTree tree;
        tree.bsp("TARGET_B");
        const QString path = tree.path(QString("TARGET_B/") + c.file);
        QFile::remove(path);
        kvtest::makeHostileFile(c.kind, path, kvinputbound::kProperties);
        auto info = tree.make();
        QueryAPIErrorList errors;
        kvtest::returnsWithinASecond(tree.path("TARGET_B"), [&] { info->scanAssets(errors, {}, {}); });
        EXPECT_TRUE(querytest::entries(errors).join('\n').contains(path))
            << querytest::entries(errors).join('\n').toStdString();
    }
}

} // namespace
