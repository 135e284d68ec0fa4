// Every file the package model writes ("bsp.mk", a ".bak" backup, a template file) goes through
// the checked writer: a link or a pipe where it writes, a folder that leads out of the package, a
// source that is no plain file or too large, and a full disk each end in a clear error, with the
// old file kept and nothing outside the package touched. (A device such as /dev/zero is tried as
// a source only: a faulty writer would replace it.)
#include "tests/bsp/bsptestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/bsp/kvbspinputbound.h"
#include "toolkit/core/kvcheckedwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using velden::config_toolkit::KvCheckedWriterShortWriteForTests;
namespace kvbspbound = velden::config_toolkit::kvbspbound;

namespace {

// Carries no final period, because the read messages add one after it; the writer's own "it is no
// regular file." is a shorter text.
const QString kNotRegular = QStringLiteral("it is no regular file (a pipe, device or socket)");

/// A loaded package "@" beside a folder "outside" that holds "victim" ("victim") and the named
/// pipe "fifo", and a template folder "src" with the files "old" ("orig") and "new" ("next").
/// Links at a write target lead into "outside" only: a writer that followed one must never reach
/// a file of the system.
class WriteFixture
{
public:
    // errors is declared before model, so the list already exists when model(errors) binds to it;
    // reordering the members would hand the model an unconstructed list.
    WriteFixture() : model(errors)
    {
        // "B:=b" is the variable that MakefileRoad tries to set to "c", so the expected old
        // content is exactly these two lines.
        bsp = writeBsp(temp.path(), "W", "DEVICE:=M1\nB:=b\n");
        kvtest::writeFile(outside() + "/victim", "victim");
        // The pipe sits outside the package so that links at a write target can lead to it.
        placeStranger(Stranger::Fifo, outside() + "/fifo", 0);
        kvtest::writeFile(temp.path() + "/src/old", "orig");
        kvtest::writeFile(temp.path() + "/src/new", "next");
        // The result is kept rather than asserted, and each test asserts loaded before going on.
        loaded = model.loadBsp(QDir(bsp), QString(), QString());
    }
    QString outside() const { return temp.path() + "/outside"; }
    /// The text with "@" for the package and "#" for the temporary folder.
    QString expand(QString text) const { return text.replace('@', bsp).replace('#', temp.path()); }
    QStringList expand(const QStringList &list) const
    {
        QStringList result;
        for (const QString &text : list)
            result.append(expand(text));
        return result;
    }
    /// The outside folder is as it was made.
    void expectOutsideUntouched() const
    {
        // The name list must be exactly the two originals: the writer neither left nor removed
        // anything outside.
        EXPECT_EQ(listFolder(outside()), "fifo,victim");
        EXPECT_EQ(readBytes(outside() + "/victim"), "victim");
        struct stat info {};
        // lstat checks the entry itself, so the pipe must still be a pipe and not a file that
        // replaced it, and not whatever a link would point to.
        EXPECT_TRUE(::lstat(QFile::encodeName(outside() + "/fifo").constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    }

    QTemporaryDir temp;
    QueryAPIErrorList errors;
    ConfigProbe model;
    QString bsp;
    bool loaded = false;
};

// One hostile situation for a write road, and what the model must report and leave in the package.
struct WriteCase
{
    const char *what;
    std::function<void(WriteFixture &)> setup;
    QStringList errors;       // "@" the package, "#" the temporary folder
    std::optional<qint64> shortWrite; // the writer stores at most this many bytes per file
    QString packageAfter;     // listFolder of the package afterwards
};

// Setting a makefile variable must fail for every case, with bsp.mk kept as it was.
TEST(BspCheckedWrites, MakefileRoad)
{
    const WriteCase cases[] = {
        {"bsp.mk a link to an outside file",
         [](WriteFixture &f) {
             QFile::remove(f.bsp + "/bsp.mk");
             makeLink(f.outside() + "/victim", f.bsp + "/bsp.mk");
         },
         {"Cannot write @/bsp.mk: it is a link."}, std::nullopt, "bsp.mk,props.json"},
        {"bsp.mk a link to a file below a link out of the package",
         [](WriteFixture &f) {
             QFile::remove(f.bsp + "/bsp.mk");
             makeLink(f.outside(), f.bsp + "/out");
             // The relative target "out/victim" is resolved from the package folder, so it reaches
             // the outside file only through the "out" link.
             makeLink("out/victim", f.bsp + "/bsp.mk");
         },
         {"Cannot write @/bsp.mk: it is a link."}, std::nullopt, "bsp.mk,out,props.json"},
        {"bsp.mk a named pipe",
         [](WriteFixture &f) {
             QFile::remove(f.bsp + "/bsp.mk");
             placeStranger(Stranger::Fifo, f.bsp + "/bsp.mk", 0);
         },
         {"Cannot write @/bsp.mk: it is no regular file."}, std::nullopt, "bsp.mk,props.json"},
        {"bsp.mk a link to a named pipe",
         [](WriteFixture &f) {
             QFile::remove(f.bsp + "/bsp.mk");
             makeLink(f.outside() + "/fifo", f.bsp + "/bsp.mk");
         },
         {"Cannot write @/bsp.mk: it is a link."}, std::nullopt, "bsp.mk,props.json"},
        {"a full disk", [](WriteFixture &) {}, {"Cannot write @/bsp.mk: No space left on device."}, 4,
         "bsp.mk,props.json"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFixture f;
        ASSERT_TRUE(f.loaded) << texts(f.errors).join('\n').toStdString();
        c.setup(f);
        // Taken after setup, so that the link or pipe kind of bsp.mk can be compared after the
        // write.
        const QFileInfo before(f.bsp + "/bsp.mk");
        {
            // The short-write object exists only inside this block, around the write call, and not
            // while the results are checked.
            std::optional<KvCheckedWriterShortWriteForTests> full;
            if (c.shortWrite)
                full.emplace(*c.shortWrite);
            EXPECT_FALSE(f.model.setMakefileVariable("B", {"c"}));
        }
        EXPECT_EQ(texts(f.errors), f.expand(c.errors));
        const QFileInfo after(f.bsp + "/bsp.mk");
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        // The old content is compared only when bsp.mk was a plain file, since reading a pipe
        // could block and a link would be read through.
        if (!before.isSymLink() && before.isFile())
            EXPECT_EQ(readBytes(f.bsp + "/bsp.mk"), "DEVICE:=M1\nB:=b\n");
        // The exact listing shows that no temporary or half-written file was left in the package.
        EXPECT_EQ(listFolder(f.bsp), c.packageAfter);
        f.expectOutsideUntouched();
    }
}

// Updating from a template must fail in every case here, and an edited file must never be replaced
// without its backup.
TEST(BspCheckedWrites, BackupRoad)
{
    // For example arg("f.c") gives "The backup @/f.c.bak could not be written; @/f.c was left as
    // it is.", and expand then fills in "@".
    const QString leftAsItIs = "The backup @/%1.bak could not be written; @/%1 was left as it is.";
    const WriteCase cases[] = {
        {"the backup a link to an outside file",
         [](WriteFixture &f) { makeLink(f.outside() + "/victim", f.bsp + "/f.c.bak"); },
         {"Cannot write @/f.c.bak: it is a link.", leftAsItIs.arg("f.c")}, std::nullopt,
         "bsp.mk,f.c,f.c.bak,props.json"},
        {"the backup a link to a named pipe",
         [](WriteFixture &f) { makeLink(f.outside() + "/fifo", f.bsp + "/f.c.bak"); },
         {"Cannot write @/f.c.bak: it is a link.", leftAsItIs.arg("f.c")}, std::nullopt,
         "bsp.mk,f.c,f.c.bak,props.json"},
        {"the backup a named pipe", [](WriteFixture &f) { placeStranger(Stranger::Fifo, f.bsp + "/f.c.bak", 0); },
         {"Cannot write @/f.c.bak: it is no regular file.", leftAsItIs.arg("f.c")}, std::nullopt,
         "bsp.mk,f.c,f.c.bak,props.json"},
        {"the edited file a link to an outside file",
         [](WriteFixture &f) {
             QFile::remove(f.bsp + "/f.c");
             makeLink(f.outside() + "/victim", f.bsp + "/f.c");
         },
         {"The destination f.c lies outside the BSP folder."}, std::nullopt, "bsp.mk,f.c,props.json"},
        {"the edited file a named pipe",
         [](WriteFixture &f) {
             QFile::remove(f.bsp + "/f.c");
             placeStranger(Stranger::Fifo, f.bsp + "/f.c", 0);
         },
         {"Cannot read @/f.c: " + kNotRegular + "."}, std::nullopt, "bsp.mk,f.c,props.json"},
        {"the edited file above the bound",
         [](WriteFixture &f) {
             QFile::remove(f.bsp + "/f.c");
             placeStranger(Stranger::Oversized, f.bsp + "/f.c", kvbspbound::kTemplateFile);
         },
         {QStringLiteral("Cannot read @/f.c: it holds %1 bytes, more than the 32 MB allowed for this kind of file.")
              .arg(kvbspbound::kTemplateFile + 1)},
         std::nullopt, "bsp.mk,f.c,props.json"},
        {"a full disk", [](WriteFixture &) {},
         {"Cannot write @/f.c.bak: No space left on device.", leftAsItIs.arg("f.c")}, 3, "bsp.mk,f.c,props.json"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFixture f;
        ASSERT_TRUE(f.loaded) << texts(f.errors).join('\n').toStdString();
        // The text "edited" differs from the old template source "orig", which is the case in
        // which the model writes f.c.bak before replacing f.c.
        kvtest::writeFile(f.bsp + "/f.c", "edited");
        c.setup(f);
        const QFileInfo before(f.bsp + "/f.c");
        // A null content means there is nothing to compare afterwards, which is the case for links
        // and for entries that are not files.
        const QByteArray content = before.isSymLink() || !before.isFile() ? QByteArray() : readBytes(f.bsp + "/f.c");
        {
            std::optional<KvCheckedWriterShortWriteForTests> full;
            if (c.shortWrite)
                full.emplace(*c.shortWrite);
            // The first map holds the old template sources and the second the new ones, both keyed
            // by the path in the package.
            EXPECT_FALSE(f.model.updateFilesFromTemplate({{"f.c", f.temp.path() + "/src/old"}},
                                                         {{"f.c", f.temp.path() + "/src/new"}}, "M1"));
        }
        EXPECT_EQ(texts(f.errors), f.expand(c.errors));
        EXPECT_EQ(QFileInfo(f.bsp + "/f.c").isSymLink(), before.isSymLink());
        if (!content.isNull())
            EXPECT_EQ(readBytes(f.bsp + "/f.c"), content) << "the edited file is kept";
        EXPECT_EQ(listFolder(f.bsp), c.packageAfter);
        f.expectOutsideUntouched();
    }
}

TEST(BspCheckedWrites, TemplateFileRoad)
{
    const WriteCase cases[] = {
        {"the destination a link to an outside file",
         [](WriteFixture &f) { makeLink(f.outside() + "/victim", f.bsp + "/x.c"); },
         {"The destination x.c lies outside the BSP folder."}, std::nullopt, "bsp.mk,props.json,x.c"},
        {"the destination a link to a missing outside file",
         [](WriteFixture &f) { makeLink(f.outside() + "/gone", f.bsp + "/x.c"); },
         {"Cannot write @/x.c: it is a link."}, std::nullopt, "bsp.mk,props.json,x.c"},
        {"the destination in a folder that links out of the package",
         [](WriteFixture &f) { makeLink(f.outside(), f.bsp + "/sub"); },
         {"The destination sub/x.c lies outside the BSP folder."}, std::nullopt, "bsp.mk,props.json,sub"},
        {"the destination a named pipe", [](WriteFixture &f) { placeStranger(Stranger::Fifo, f.bsp + "/x.c", 0); },
         {"Cannot write @/x.c: it is no regular file."}, std::nullopt, "bsp.mk,props.json,x.c"},
        {"the destination a link to a named pipe",
         [](WriteFixture &f) { makeLink(f.outside() + "/fifo", f.bsp + "/x.c"); },
         {"The destination x.c lies outside the BSP folder."}, std::nullopt, "bsp.mk,props.json,x.c"},
        {"the source a named pipe",
         [](WriteFixture &f) { placeStranger(Stranger::Fifo, f.temp.path() + "/src/stranger", 0); },
         {"Cannot read #/src/stranger: " + kNotRegular + "."}, std::nullopt, "bsp.mk,props.json"},
        {"the source a link to /dev/zero",
         [](WriteFixture &f) { placeStranger(Stranger::DevZero, f.temp.path() + "/src/stranger", 0); },
         {"Cannot read #/src/stranger: " + kNotRegular + "."}, std::nullopt, "bsp.mk,props.json"},
        {"the source above the bound",
         [](WriteFixture &f) {
             placeStranger(Stranger::Oversized, f.temp.path() + "/src/stranger", kvbspbound::kTemplateFile);
         },
         {QStringLiteral("Cannot read #/src/stranger: it holds %1 bytes, more than the 32 MB allowed for this kind of "
                         "file.")
              .arg(kvbspbound::kTemplateFile + 1)},
         std::nullopt, "bsp.mk,props.json"},
        {"a full disk", [](WriteFixture &f) { kvtest::writeFile(f.bsp + "/x.c", "old"); },
         {"Cannot write @/x.c: No space left on device."}, 2, "bsp.mk,props.json,x.c"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFixture f;
        ASSERT_TRUE(f.loaded) << texts(f.errors).join('\n').toStdString();
        c.setup(f);
        // QFileInfo::exists follows links, so isSymLink is checked as well, and the link cases
        // still choose the stranger source.
        const bool strangeSource = QFileInfo::exists(f.temp.path() + "/src/stranger")
                                   || QFileInfo(f.temp.path() + "/src/stranger").isSymLink();
        // The destination goes through "sub" only in the case that made "sub" a link out of the
        // package.
        const QString destination = QFileInfo(f.bsp + "/sub").isSymLink() ? "sub/x.c" : "x.c";
        const QFileInfo before(f.bsp + "/" + destination);
        const QByteArray content = before.isSymLink() || !before.isFile() ? QByteArray() : readBytes(before.filePath());
        {
            std::optional<KvCheckedWriterShortWriteForTests> full;
            if (c.shortWrite)
                full.emplace(*c.shortWrite);
            // Each case writes a single destination, from the stranger when one was placed and
            // otherwise from "new".
            const QString source = f.temp.path() + (strangeSource ? "/src/stranger" : "/src/new");
            EXPECT_FALSE(f.model.updateFilesFromTemplate({}, {{destination, source}}, "M1"));
        }
        EXPECT_EQ(texts(f.errors), f.expand(c.errors));
        EXPECT_EQ(QFileInfo(f.bsp + "/" + destination).isSymLink(), before.isSymLink());
        if (!content.isNull())
            EXPECT_EQ(readBytes(before.filePath()), content) << "the old file is kept";
        EXPECT_EQ(listFolder(f.bsp), c.packageAfter);
        f.expectOutsideUntouched();
    }
}

// A link that stays inside the package is followed, and the folders still missing are made below
// its target.
TEST(BspCheckedWrites, FolderInsideThePackageIsMadeForATemplateFile)
{
    WriteFixture f;
    ASSERT_TRUE(f.loaded);
    // The relative link "inner" is made before its target folder exists, and mkpath then creates
    // that folder.
    makeLink("inner", f.bsp + "/alias");
    QDir().mkpath(f.bsp + "/inner");
    EXPECT_TRUE(f.model.updateFilesFromTemplate({}, {{"alias/a/b.c", f.temp.path() + "/src/new"}}, "M1"))
        << texts(f.errors).join('\n').toStdString();
    // The file lands under "inner", reached through "alias", with the text of the "new" source.
    EXPECT_EQ(readBytes(f.bsp + "/inner/a/b.c"), "next");
}

} // namespace
