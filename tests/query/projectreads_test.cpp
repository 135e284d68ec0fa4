// Files of a project or asset that the query layer reads on its own (version files, ".zel" files,
// an export's checksum file, makefiles searched for includes) are taken only as regular files
// within their bound: a FIFO, a device, a folder or an oversized file is refused at once, named
// where the reader has messages.
#include "query/api/queryapierrorlist.h"
#include "query/api/version.h"
#include "query/core/manifests/versionfiles.h"
#include "query/core/projects/appenvironment.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelprojectchangemgr.h"
#include "query/core/queryinputbound.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tessaly::zel::zelqueryapi;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

namespace {

struct Reader
{
    const char *name;
    const char *file;  // the file the reader reads in the folder
    qint64 bound;      // its bound
    QByteArray plain;  // a good file of its kind
    bool named;        // whether a refusal has a message naming the file
    /// Reads the file; whether it gave what a good file gives, and the messages.
    std::function<bool(const QString &path, QStringList &messages)> read;
};

const QList<Reader> &readers()
{
    static const QList<Reader> list{
        {"version.xml", "version.xml", kvinputbound::kDescription, "<version>1.2</version>", true,
         [](const QString &path, QStringList &messages) {
             Version version;
             QString error;
             const bool read = readXmlFile(path, version, error);
             if (!error.isEmpty())
                 messages.append(error);
             return read && version == Version(1, 2);
         }},
        {"version.txt", "version.txt", kvinputbound::kDescription, "1.2\n", true,
         [](const QString &path, QStringList &messages) {
             Version version;
             QString error;
             const bool read = readSingleLineFile(path, version, error);
             if (!error.isEmpty())
                 messages.append(error);
             return read && version == Version(1, 2);
         }},
        {".zel file", "a.zel", kvinputbound::kDescription, "https://git.example/a.git#c1#$$LOCAL$$/a\n", true,
         [](const QString &path, QStringList &messages) {
             QueryAPIErrorList errors;
             const bool read = bool(ZelAssetRequest::fromZelFile(path, true, errors));
             messages = querytest::messages(errors);
             return read;
         }},
        {"checksum file", "export.cksum", kvinputbound::kDescription, "0123abcd\n", false,
         [](const QString &path, QStringList &) { return ZelProjectChangeMgr::readChecksumFile(path) == "0123abcd"; }},
        {"makefile includes", "Makefile", queryinputbound::kMakefile, "include other.mk\n", false,
         [](const QString &path, QStringList &) { return !makefileIncludes(path).isEmpty(); }},
    };
    return list;
}

TEST(ProjectReads, EveryReaderTakesAPlainFileAndRefusesAHostileOneAtOnce)
{
    for (const Reader &reader : readers()) {
        SCOPED_TRACE(reader.name);
        {
            QTemporaryDir dir;
            const QString path = dir.filePath(reader.file);
            kvtest::writeFile(path, reader.plain);
            QStringList messages;
            EXPECT_TRUE(reader.read(path, messages)) << messages.join('\n').toStdString();
        }
        for (const kvtest::HostileCase &hostile : kvtest::hostileCases()) {
            SCOPED_TRACE(hostile.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(reader.file);
            kvtest::makeHostileFile(hostile.kind, path, reader.bound);
            const QStringList before = kvtest::folderSnapshot(dir.path());
            QStringList messages;
            bool read = true;
            EXPECT_TRUE(kvtest::returnsWithinASecond(dir.path(), [&] { read = reader.read(path, messages); }));
            EXPECT_FALSE(read);
            if (reader.named)
                EXPECT_TRUE(messages.join('\n').contains(path)) << messages.join('\n').toStdString();
            EXPECT_EQ(kvtest::folderSnapshot(dir.path()), before);
        }
    }
}

} // namespace
