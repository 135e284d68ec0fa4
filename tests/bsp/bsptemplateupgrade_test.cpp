// Template choice for a device, the instantiation cache, the replacement of a package's
// template files with backups of edited ones, and the name set of the primary device.
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/core/kvcheckedwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using velden::config_toolkit::BspDeviceInfo;
using velden::config_toolkit::BspFileMap;
using velden::config_toolkit::KvCheckedWriterShortWriteForTests;

namespace {

// The two lines expected after errors that an older template can cause.
const QStringList kHints{"This most commonly happens when using an older BSP template.",
                         "Upgrading the BSP template will usually fix this."};

/// "props.json" recording the template; without one when the id is empty.
QByteArray propsWithTemplate(const QString &id, const QString &version = "1.0")
{
    if (id.isEmpty())
        return R"({"core": {"id": "b"}, "opt": {"props": {}}})";
    return QStringLiteral(R"({"core": {"id": "b"}, "opt": {"props": {"template": {"id": "%1", "version": "%2"}}}})")
        .arg(id, version)
        .toUtf8();
}

// Every device is in family alpha. The other parameters fill only the template and set fields that
// the tests vary.
BspDeviceInfo device(const QString &templateId, const QString &alternative = {}, const QList<QString> &setKeys = {},
                     const QString &alternativeSetKey = {})
{
    BspDeviceInfo info;
    info.parameters = {{"family", "alpha"}};
    info.templateId = templateId;
    info.alternativeTemplateId = alternative;
    info.setKeys = setKeys;
    info.alternativeSetKey = alternativeSetKey;
    return info;
}

TEST(TemplateChoice, TemplateIdForDevice)
{
    struct Case
    {
        const char *name;
        QString bspTemplate; // empty: "props.json" records none
        QHash<QString, BspDeviceInfo> devices;
        QString mpn;
        QString expected; // or the message thrown
    };
    const Case cases[] = {
        {"the primary MPN without device data", "kit", {}, "M1", "kit"},
        {"the primary MPN without a template entry", "", {{"M1", device("kit")}}, "M1",
         "Internal error: Invalid BSP props.json."},
        {"another MPN without a record", "kit", {}, "M9", "Device M9 not found."},
        {"another MPN of a package from the primary's template", "kit",
         {{"M1", device("kit", "kit-alt")}, {"M2", device("kit2", "kit2-alt")}}, "M2", "kit2"},
        {"another MPN of a package from the primary's alternative template", "kit-alt",
         {{"M1", device("kit", "kit-alt")}, {"M2", device("kit2", "kit2-alt")}}, "M2", "kit2-alt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        // M1 comes first in MPN_LIST and is the primary MPN of these cases.
        const QString bsp = writeBsp(temp.path(), "T", "MPN_LIST:=M1 M2\n", propsWithTemplate(c.bspTemplate));
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString())) << texts(errors).join('\n').toStdString();
        model.setDeviceData(c.devices, {});
        QString result;
        // thrownText returns the exception message, or "no exception" if nothing was thrown. So a
        // single expected string covers both outcomes.
        const QString thrown = thrownText([&] { result = model.templateIdForDevice(c.mpn); });
        EXPECT_EQ(thrown == "no exception" ? result : thrown, c.expected);
    }
}

TEST(TemplateChoice, TemplateVersionFor)
{
    struct Case
    {
        const char *name;
        QStringList versions; // registered for "kit"
        QString bspVersion;   // of "kit" in "props.json"; empty: the package records "other"
        QString expected;
    };
    // Versions compare part by part. In "1.9", "1.10" and "1.2", the second parts compare as 10
    // above 9 above 2, so 1.10 wins. A version that is a prefix of another is older, and parts
    // that are not numbers compare as text.
    const Case cases[] = {
        {"numbers compared as numbers", {"9.0.0", "10.0.0"}, "", "10.0.0"},
        {"1.10 above 1.9", {"1.9", "1.10", "1.2"}, "", "1.10"},
        {"a shorter version is older", {"2.0", "2.0.1", "1.99"}, "", "2.0.1"},
        {"parts that are not numbers by text", {"1.2.a", "1.2.b", "1.1.z"}, "", "1.2.b"},
        {"the package's own registered version wins", {"1.9", "1.10"}, "1.9", "1.9"},
        {"the package's version when not registered", {"1.9", "1.10"}, "3.0", "1.10"},
        {"no version registered", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString props = c.bspVersion.isEmpty() ? propsWithTemplate("other") : propsWithTemplate("kit", c.bspVersion);
        const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n", props.toUtf8());
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
        for (const QString &version : c.versions)
            model.addTemplate("kit", version, temp.path());
        EXPECT_EQ(model.templateVersionFor("M1", "kit"), c.expected);
        QStringList sorted = c.versions;
        sorted.sort();
        // The registry keeps its keys in plain text order, with "1.10" before "1.9". The numeric
        // comparison applies only when choosing.
        EXPECT_EQ(model.templates.value("kit").keys(), sorted) << "the keys stay as stored";
    }
}

TEST(TemplateChoice, InstantiationIsCachedAndMadeAbsolute)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n", propsWithTemplate("kit", "1.10"));
    const QString folder = copyFixtureBsp("templates/kit-1.10", temp.path());
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    model.setDeviceData({{"M1", device("kit")}, {"M2", device("kit")}}, {});

    // Before "kit" is registered, and for an unknown device, the call throws instead of returning.
    EXPECT_EQ(thrownText([&] { model.instantiatedTemplate("M1", "kit", "1.10"); }), "Template kit not loaded.");
    EXPECT_EQ(thrownText([&] { model.instantiatedTemplate("M9", "kit", "1.10"); }), "Device M9 not found.");
    model.addTemplate("kit", "1.10", folder);
    const auto &made = model.instantiatedTemplate("M1", "kit", "1.10");
    // Sources are expected to be made absolute against the template folder. The same holds for the
    // init files and the dependency requests.
    EXPECT_EQ(describe(made.files), "board.c=" + folder + "/src/board.c");
    EXPECT_EQ(describe(made.filesInit), "README.md=" + folder + "/src/readme.md");
    EXPECT_EQ(made.deps, QStringList{folder + "/deps/core-lib.zelx"});
    EXPECT_EQ(made.components.size(), 3);

    // Once made, the entry is kept even when the folder changes on disk.
    kvtest::writeFile(folder + "/props.json", "not json");
    // The entry made for M1 is returned again, the same object, even though "props.json" is now
    // unreadable.
    const auto &again = model.instantiatedTemplate("M1", "kit", "1.10");
    EXPECT_EQ(&again, &made);
    EXPECT_EQ(describe(again.files), "board.c=" + folder + "/src/board.c");
    // M2 has no entry yet, so its instantiation must read the broken "props.json" and throws.
    EXPECT_NE(thrownText([&] { model.instantiatedTemplate("M2", "kit", "1.10"); }), "no exception");
}

TEST(TemplateChoice, HintsAppearOnce)
{
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    // Adding the hints a second time, after another error, adds nothing. They appear once, at the
    // place of the first call.
    model.addTemplateHints();
    EXPECT_FALSE(model.requireFile("/nonexistent/a"));
    model.addTemplateHints();
    EXPECT_EQ(texts(errors), QStringList({kHints.at(0), kHints.at(1), "The file /nonexistent/a did not exist."}));
}

/// The template files of one upgrade case.
struct UpgradeCase
{
    const char *name;
    QString destination;
    // Content of the destination in the package before the update.
    std::optional<QByteArray> current; // in the package; none: missing
    // Content of the old template's source for the destination.
    std::optional<QByteArray> oldSource; // none: not in the old map
    std::optional<QByteArray> newSource; // none: not in the new map
    // Expected content after the update; none means the file must not exist.
    std::optional<QByteArray> after;
    // Expected content of the ".bak" file; none means no backup, and then no message either.
    std::optional<QByteArray> backup;
};

TEST(TemplateUpgrade, TableOfFiles)
{
    const UpgradeCase cases[] = {
        {"edited, unchanged in the new template", "f.c", "edited", "orig", "orig", "orig", "edited"},
        {"edited and equal to the new one: kept", "f.c", "newer", "orig", "newer", "newer", "newer"},
        {"unedited and changed in the new template", "f.c", "orig", "orig", "next", "next", std::nullopt},
        {"missing", "f.c", std::nullopt, "orig", "next", "next", std::nullopt},
        {"empty", "f.c", "", "orig", "next", "next", std::nullopt},
        {"only in the old map", "f.c", "orig", "orig", std::nullopt, std::nullopt, std::nullopt},
        {"edited and only in the old map", "f.c", "edited", "orig", std::nullopt, std::nullopt, "edited"},
        {"empty old map", "f.c", std::nullopt, std::nullopt, "next", "next", std::nullopt},
        {"placeholder replaced, high bytes kept", "f.c", std::nullopt, std::nullopt,
         "$$TARGET_MPN$$ x $$TARGET_MPN$$ $$target_mpn$$ \x80\xA9\xFF\n", "M1 x M1 $$target_mpn$$ \x80\xA9\xFF\n",
         std::nullopt},
        {"a destination two folders deep", "a/b/deep.c", std::nullopt, std::nullopt, "deep", "deep", std::nullopt},
    };
    for (const UpgradeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
        const QString path = bsp + "/" + c.destination;
        if (c.current)
            kvtest::writeFile(path, *c.current);
        BspFileMap oldFiles;
        BspFileMap newFiles;
        if (c.oldSource) {
            kvtest::writeFile(temp.path() + "/old/src", *c.oldSource);
            oldFiles.insert(c.destination, temp.path() + "/old/src");
        }
        if (c.newSource) {
            kvtest::writeFile(temp.path() + "/new/src", *c.newSource);
            newFiles.insert(c.destination, temp.path() + "/new/src");
        }
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
        EXPECT_TRUE(model.updateFilesFromTemplate(oldFiles, newFiles, "M1")) << texts(errors).join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(path), c.after.has_value());
        if (c.after)
            EXPECT_EQ(readBytes(path), *c.after);
        EXPECT_EQ(QFileInfo::exists(path + ".bak"), c.backup.has_value());
        QStringList expected;
        if (c.backup) {
            EXPECT_EQ(readBytes(path + ".bak"), *c.backup);
            // This message is expected exactly when a backup is written, naming both the file and
            // its backup.
            expected.append("Due to a manual edit or a template update since the BSP was created, '" + path
                            + "' does not match the version found in the template. A backup was placed in " + path
                            + ".bak.");
        }
        EXPECT_EQ(texts(errors), expected);
    }
}

TEST(TemplateUpgrade, AnOlderBackupIsReplacedWhole)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
    kvtest::writeFile(bsp + "/f.c", "edited");
    kvtest::writeFile(bsp + "/f.c.bak", "a much longer older backup");
    kvtest::writeFile(temp.path() + "/src", "orig");
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    EXPECT_TRUE(model.updateFilesFromTemplate({{"f.c", temp.path() + "/src"}}, {}, "M1"));
    // A shorter backup must replace the longer one completely, leaving no tail of the old text.
    EXPECT_EQ(readBytes(bsp + "/f.c.bak"), "edited");
    // Hidden entries are listed too, so any leftover temporary file would show. f.c is gone
    // because it appears only in the old map.
    EXPECT_EQ(QDir(bsp).entryList(QDir::Files | QDir::Hidden).join(','), "bsp.mk,f.c.bak,props.json");
}

TEST(TemplateUpgrade, BackupThatCannotBeWrittenKeepsTheFile)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
    kvtest::writeFile(bsp + "/f.c", "edited");
    // A non-empty folder at the backup path means the backup cannot be written or removed.
    kvtest::writeFile(bsp + "/f.c.bak/inside", "x"); // a non-empty folder named like the backup
    kvtest::writeFile(temp.path() + "/old", "orig");
    kvtest::writeFile(temp.path() + "/new", "next");
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    EXPECT_FALSE(model.updateFilesFromTemplate({{"f.c", temp.path() + "/old"}}, {{"f.c", temp.path() + "/new"}}, "M1"));
    // Without a backup the edited file is not replaced, and the call returns false.
    EXPECT_EQ(readBytes(bsp + "/f.c"), "edited");
    EXPECT_EQ(texts(errors), QStringList({"Cannot write " + bsp + "/f.c.bak: it is no regular file.",
                                          "The backup " + bsp + "/f.c.bak could not be written; " + bsp
                                              + "/f.c was left as it is."}));
    EXPECT_EQ(QDir(bsp).entryList(QDir::Files | QDir::Hidden).join(','), "bsp.mk,f.c,props.json")
        << "no temporary file is left";
}

TEST(TemplateUpgrade, AWriteThatFailsKeepsTheFilesTheUserHad)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
    kvtest::writeFile(bsp + "/f.c", "orig");   // as the old template gave it
    kvtest::writeFile(bsp + "/g.c", "edited"); // edited by the user
    const QByteArray next(64, 'n');
    kvtest::writeFile(temp.path() + "/old/f.c", "orig");
    kvtest::writeFile(temp.path() + "/old/g.c", "orig");
    kvtest::writeFile(temp.path() + "/new/f.c", next);
    kvtest::writeFile(temp.path() + "/new/g.c", next);
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    {
        // The disk takes the small backup, not the new files.
        const KvCheckedWriterShortWriteForTests fullDisk(16);
        EXPECT_FALSE(model.updateFilesFromTemplate(
            {{"f.c", temp.path() + "/old/f.c"}, {"g.c", temp.path() + "/old/g.c"}},
            {{"f.c", temp.path() + "/new/f.c"}, {"g.c", temp.path() + "/new/g.c"}}, "M1"));
    }
    // The failed writes leave both files with the content they had before, and the backup that was
    // made remains.
    EXPECT_EQ(readBytes(bsp + "/f.c"), "orig");
    EXPECT_EQ(readBytes(bsp + "/g.c"), "edited");
    EXPECT_EQ(readBytes(bsp + "/g.c.bak"), "edited");
    // The message text comes from the C library and may be translated, so it is built the same way
    // rather than written out.
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    QStringList reported = texts(errors);
    ASSERT_EQ(reported.size(), 3) << reported.join('\n').toStdString();
    EXPECT_EQ(reported.takeFirst(), "Due to a manual edit or a template update since the BSP was created, '" + bsp
                                        + "/g.c' does not match the version found in the template. A backup was "
                                          "placed in "
                                        + bsp + "/g.c.bak.");
    reported.sort(); // the files are written in the map's order
    EXPECT_EQ(reported, QStringList({"Cannot write " + bsp + "/f.c: " + full + ".",
                                     "Cannot write " + bsp + "/g.c: " + full + "."}));
    EXPECT_EQ(QDir(bsp).entryList(QDir::Files | QDir::Hidden).join(','), "bsp.mk,f.c,g.c,g.c.bak,props.json")
        << "no temporary file is left";

    // With room on the disk the same update goes through.
    errors.clear();
    // The guard's scope has ended, so the same maps now succeed. The existing backup is written
    // again with the same content.
    EXPECT_TRUE(model.updateFilesFromTemplate({{"f.c", temp.path() + "/old/f.c"}, {"g.c", temp.path() + "/old/g.c"}},
                                              {{"f.c", temp.path() + "/new/f.c"}, {"g.c", temp.path() + "/new/g.c"}},
                                              "M1"));
    EXPECT_EQ(readBytes(bsp + "/f.c"), next);
    EXPECT_EQ(readBytes(bsp + "/g.c"), next);
    EXPECT_EQ(readBytes(bsp + "/g.c.bak"), "edited");
}

TEST(TemplateUpgrade, DestinationsOutsideThePackageAreRefused)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
    kvtest::writeFile(temp.path() + "/outside/kept.c", "kept");
    ASSERT_EQ(::symlink(QFile::encodeName(temp.path() + "/outside").constData(),
                        QFile::encodeName(bsp + "/out").constData()),
              0);
    kvtest::writeFile(temp.path() + "/src", "new");
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    // A path through a link leading out of the package, the same path one level deeper, and one
    // that climbs above the package are all refused.
    for (const QString &destination : {QString("out/x.c"), QString("out/sub/x.c"), QString("../x.c")}) {
        SCOPED_TRACE(destination.toStdString());
        errors.clear();
        EXPECT_FALSE(model.updateFilesFromTemplate({}, {{destination, temp.path() + "/src"}}, "M1"));
        EXPECT_EQ(texts(errors), QStringList{"The destination " + destination + " lies outside the BSP folder."});
    }
    errors.clear();
    // A deletion through the link is refused as well, so the file outside the package stays.
    EXPECT_FALSE(model.updateFilesFromTemplate({{"out/kept.c", temp.path() + "/src"}}, {}, "M1"));
    EXPECT_EQ(readBytes(temp.path() + "/outside/kept.c"), "kept");
    EXPECT_EQ(QDir(temp.path() + "/outside").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(','), "kept.c");
    // Nothing appears above the package for "../x.c".
    EXPECT_FALSE(QFileInfo::exists(temp.path() + "/x.c"));
}

TEST(TemplateUpgrade, MissingSourceChangesNothing)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
    kvtest::writeFile(bsp + "/f.c", "orig");
    kvtest::writeFile(temp.path() + "/src", "orig");
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    const QString missing = temp.path() + "/missing";
    // f.c is unedited and appears only in the old map, so it would otherwise be deleted. The
    // missing new source stops the update before any file changes, and the error is followed by
    // the hints.
    EXPECT_FALSE(model.updateFilesFromTemplate({{"f.c", temp.path() + "/src"}}, {{"g.c", missing}}, "M1"));
    EXPECT_EQ(texts(errors), QStringList({"The file " + missing + " did not exist.", kHints.at(0), kHints.at(1)}));
    EXPECT_EQ(readBytes(bsp + "/f.c"), "orig");
}

TEST(NameSets, TableOfDevices)
{
    struct Case
    {
        const char *name;
        QString bspTemplate;
        QHash<QString, BspDeviceInfo> devices;
        QString expected;
    };
    // The name sets by key. "n2" is shared by "a" and "b", so the union must hold it only once.
    const QHash<QString, std::set<QString>> sets{
        {"a", {"n1", "n2"}}, {"b", {"n2", "n3"}}, {"alt", {"z1"}}};
    const Case cases[] = {
        {"two sets sharing a name", "kit", {{"M1", device("kit", "kit-alt", {"b", "a"}, "alt")}}, "n1,n2,n3"},
        {"built from the alternative template", "kit-alt", {{"M1", device("kit", "kit-alt", {"a", "b"}, "alt")}},
         "z1"},
        {"alternative set key missing", "kit-alt", {{"M1", device("kit", "kit-alt", {"a"}, "gone")}}, "n1,n2"},
        {"a key without a set is skipped", "kit", {{"M1", device("kit", "", {"gone", "b"})}}, "n2,n3"},
        {"no device data", "kit", {}, ""},
        {"no template entry", "", {{"M1", device("kit", "", {"a"})}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n", propsWithTemplate(c.bspTemplate));
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
        model.setDeviceData(c.devices, sets);
        const std::set<QString> names = model.primaryDeviceNames();
        EXPECT_EQ(QStringList(names.begin(), names.end()).join(','), c.expected);
        EXPECT_TRUE(errors.isEmpty());
    }
    QueryAPIErrorList errors;
    ConfigProbe unloaded(errors);
    // An unloaded model returns an empty set and reports that the package must be loaded first.
    EXPECT_TRUE(unloaded.primaryDeviceNames().empty());
    EXPECT_EQ(texts(errors), QStringList{"The BSP must be loaded first."});
}

} // namespace
