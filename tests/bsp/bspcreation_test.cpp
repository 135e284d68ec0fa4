// A new package for one MPN from the fixture template "move": its folder, the initial files with
// the MPN in place, the dependency request files latest-locked in "deps/", and "props.json".
#include "tests/bsp/bspmovetestsupport.h"
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "tests/common/testutils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;

namespace {

// The two hint lines that follow a template file error; the missing-source case expects them after
// the file message, in this order.
const QString kHints[] = {"This most commonly happens when using an older BSP template.",
                          "Upgrading the BSP template will usually fix this."};

/// A configurator model with the devices of the template "move" and its manifests.
class CreateFixture
{
public:
    // Members are built in declaration order, so `errors` already exists when the model takes it;
    // every message from the model lands in that list.
    CreateFixture() : model(errors)
    {
        // Each MPN maps to one device variant of the template. The failure cases pick MB, MX and
        // MR to reach the bare, missing and broken variants. M9 is left out so that the model
        // cannot find it.
        model.setDeviceData({{"M1", moveDevice("alpha")},
                             {"MB", moveDevice("bare")},
                             {"MX", moveDevice("missing")},
                             {"MR", moveDevice("broken")}},
                            {});
        // Registers template "move" at version "1.0". create() asks for the same id and version,
        // so it finds this folder.
        model.addTemplate("move", "1.0", templateFolder("move").absolutePath());
        model.manifests = moveManifests();
    }

    // Always passes tools version "3.2.0" and template move/1.0, with the temporary folder as
    // parent. It returns the model's result; the messages stay in `errors`.
    bool create(const QString &name, const QString &mpn)
    {
        return model.createBsp(name, QDir(temp.path()), mpn, "3.2.0", "move", "1.0");
    }
    // The package folder the model is expected to make, e.g. "Board" gives "<temp>/TARGET_Board".
    QString folder(const QString &name) const { return temp.path() + "/TARGET_" + name; }
    // Hidden files are included and names are sorted. Folders get a trailing "/", so a comparison
    // with {"bsp.mk", "deps/", ...} also checks the kind of each entry. A missing path yields an
    // empty list.
    QStringList entries(const QString &path) const
    {
        QStringList found;
        QDir dir(path);
        for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                       QDir::Name))
            found.append(info.isDir() ? info.fileName() + "/" : info.fileName());
        return found;
    }

    // Destroyed in reverse order: the model goes first, then the temporary folder with everything
    // created in it, and the services scope last.
    AssetServicesScope services;
    QTemporaryDir temp;
    QueryAPIErrorList errors;
    ConfigProbe model;
};

// Any missing level or invalid JSON yields an empty object rather than a failure, so a bad
// props.json shows up as failed field checks.
QJsonObject propsSection(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object().value("opt").toObject().value("props").toObject();
}

TEST(BspCreation, EndToEndForOneMpn)
{
    CreateFixture fixture;
    ASSERT_TRUE(fixture.create("Board", "M1")) << texts(fixture.errors).join('\n').toStdString();
    EXPECT_TRUE(fixture.errors.isEmpty()) << texts(fixture.errors).join('\n').toStdString();
    const QString bsp = fixture.folder("Board");
    EXPECT_EQ(fixture.model.bspName, "Board");
    EXPECT_EQ(fixture.model.bspDir.absolutePath(), bsp);
    // bsp.mk was just written, but creation leaves the makefile state empty.
    EXPECT_TRUE(fixture.model.makefileLines.isEmpty()) << "the makefile is not read";
    EXPECT_TRUE(fixture.model.makefileVariables.isEmpty());

    EXPECT_EQ(fixture.entries(bsp), QStringList({"bsp.mk", "deps/", "include/", "props.json"}));
    EXPECT_EQ(readBytes(bsp + "/bsp.mk"), "DEVICE:=M1\n");
    EXPECT_EQ(readBytes(bsp + "/include/board.h"), "#define BOARD_MPN \"M1\"\n");
    // The latest request is locked to the newest version, and the lock recorded.
    EXPECT_EQ(fixture.entries(bsp + "/deps"), QStringList({"core.zelx", "shared.zelx"}));
    EXPECT_TRUE(readBytes(bsp + "/deps/core.zelx").startsWith("https://git.example/core.git#release-v1.2.0#"))
        << readBytes(bsp + "/deps/core.zelx").toStdString();
    EXPECT_TRUE(readBytes(bsp + "/deps/shared.zelx").startsWith("https://git.example/shared.git#release-v2.0.0#"));

    const QJsonObject props = propsSection(bsp + "/props.json");
    EXPECT_EQ(props.value("min_tools").toString(), "3.2.0");
    EXPECT_EQ(props.value("template").toObject(), QJsonObject({{"id", "move"}, {"version", "1.0"}}));
    EXPECT_EQ(props.value("capabilities").toArray().size(), 1) << "the template's own members stay";
    // This model writes no "dependencies" section. The query layer model writes an empty one (see
    // QueryLayerModel).
    EXPECT_FALSE(props.contains("dependencies"));

    // Loading the new package reads it.
    ASSERT_TRUE(fixture.model.loadBsp(QDir(bsp), QString(), QString())) << texts(fixture.errors).join('\n').toStdString();
    // The MPN list comes from the new bsp.mk, and the two requests come from the written deps
    // files.
    EXPECT_EQ(fixture.model.mpnList(), QStringList{"M1"});
    EXPECT_EQ(fixture.model.assetRequests.size(), 2);
    EXPECT_TRUE(fixture.errors.isEmpty()) << texts(fixture.errors).join('\n').toStdString();
}

TEST(BspCreation, Failures)
{
    // One row per failure. A row with a null `prepare` needs no setup. `errors` is a function
    // because some expected messages contain the fixture's temporary path, which exists only once
    // that fixture is built.
    struct Case
    {
        const char *what;
        QString name;
        QString mpn;
        std::function<void(CreateFixture &)> prepare;
        bool created;
        std::function<QStringList(const CreateFixture &)> errors;
        QString bspName;                  ///< what the model holds afterwards
        QStringList entries;              ///< of the parent folder
        QStringList packageEntries;       ///< of the package folder
    };
    // These absolute paths appear in the messages the model reports for the missing and broken
    // variants.
    const QString missingSource = templateFolder("move").absoluteFilePath("src/missing.c");
    const QString brokenRequest = templateFolder("move").absoluteFilePath("deps/broken.zelx");
    const Case cases[] = {
        {"a name with the prefix", "TARGET_Board", "M1", nullptr, false,
         [](const CreateFixture &) { return QStringList{"BSP name TARGET_Board begins with TARGET_."}; }, "", {}, {}},
        {"a lower-case prefix is part of the name", "target_Board", "M1", nullptr, true,
         [](const CreateFixture &) { return QStringList(); }, "target_Board", {"TARGET_target_Board/"},
         {"bsp.mk", "deps/", "include/", "props.json"}},
        {"a missing parent", "Board", "M1", [](CreateFixture &f) { f.temp.remove(); }, false,
         [](const CreateFixture &f) { return QStringList{"Directory " + f.temp.path() + " does not exist."}; }, "",
         {}, {}},
        {"an existing folder", "Board", "M1",
         [](CreateFixture &f) { kvtest::writeFile(f.folder("Board") + "/keep.txt", "mine"); }, false,
         [](const CreateFixture &f) { return QStringList{"Cannot create Board in " + f.temp.path() + "."}; }, "",
         {"TARGET_Board/"}, {"keep.txt"}},
        {"no initial files leave the empty folder", "Board", "MB", nullptr, false,
         [](const CreateFixture &) { return QStringList{"MB is not currently supported in chip flow."}; }, "",
         {"TARGET_Board/"}, {}},
        {"an unknown device", "Board", "M9", nullptr, false,
         [](const CreateFixture &) {
             // An unknown MPN gives two messages. Its folder is left empty but not removed.
             return QStringList{"Device M9 not found.", "This MPN cannot be used to create a BSP."};
         },
         "", {"TARGET_Board/"}, {}},
        {"a missing source keeps the model loaded", "Board", "MX", nullptr, false,
         [missingSource](const CreateFixture &) {
             // The file message comes first and then both hints. The model keeps bspName "Board",
             // so it stays loaded.
             return QStringList{"The file " + missingSource + " did not exist.", kHints[0], kHints[1]};
         },
         "Board", {"TARGET_Board/"}, {}},
        {"an unreadable request file is left out", "Board", "MR", nullptr, true,
         [](const CreateFixture &f) { return texts(f.errors).mid(0, 1); },
         "Board", {"TARGET_Board/"}, {"bsp.mk", "deps/", "include/", "props.json"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh fixture, so no folder or message carries over from an earlier row.
        CreateFixture fixture;
        if (c.prepare)
            c.prepare(fixture);
        EXPECT_EQ(fixture.create(c.name, c.mpn), c.created);
        // The expected list is built after create(). For MR the row compares against the first
        // real message, which passes only if there is exactly one message. The last test checks
        // what that message says.
        EXPECT_EQ(texts(fixture.errors), c.errors(fixture));
        EXPECT_EQ(fixture.model.bspName, c.bspName);
        // The missing-parent row removes the temporary folder, so its listing is skipped.
        if (fixture.temp.isValid() && QFileInfo::exists(fixture.temp.path()))
            EXPECT_EQ(fixture.entries(fixture.temp.path()), c.entries);
        // The first entry already ends in "/", e.g. "<temp>/TARGET_Board/", and that listing is
        // the package's content.
        if (!c.entries.isEmpty())
            EXPECT_EQ(fixture.entries(fixture.temp.path() + "/" + c.entries.first()), c.packageEntries);
        // Every failure but that of the file update clears the device data too.
        EXPECT_EQ(fixture.model.devices.isEmpty(), !c.created && c.bspName.isEmpty());
    }
    // The reader's message names the request file; the other requests are written.
    CreateFixture fixture;
    ASSERT_TRUE(fixture.create("Board", "MR"));
    // Only the broken request fails: exactly one message, and only shared.zelx is written into
    // deps.
    ASSERT_EQ(fixture.errors.size(), 1);
    EXPECT_TRUE(texts(fixture.errors).first().contains(brokenRequest)) << texts(fixture.errors).first().toStdString();
    EXPECT_EQ(fixture.entries(fixture.folder("Board") + "/deps"), QStringList{"shared.zelx"});
}

TEST(BspCreation, RefusesNamesThatAreNoPlainFolderName)
{
    // Empty, dot, dot-dot, names with a slash, a relative path going up, and an absolute path.
    for (const QString &name : {QString(), QString("."), QString(".."), QString("a/b"), QString("../Board"),
                                QString("/tmp/Board")}) {
        SCOPED_TRACE(name.toStdString());
        CreateFixture fixture;
        EXPECT_FALSE(fixture.create(name, "M1"));
        EXPECT_EQ(texts(fixture.errors), QStringList{"BSP name '" + name + "' is not a plain folder name."});
        EXPECT_TRUE(fixture.entries(fixture.temp.path()).isEmpty());
        // Also checks the temporary folder's parent, where "../Board" would otherwise have put its
        // TARGET_Board.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(fixture.temp.path()).absolutePath() + "/TARGET_Board"));
        EXPECT_TRUE(fixture.model.bspName.isEmpty());
    }
}

TEST(BspCreation, QueryLayerModel)
{
    AssetServicesScope services;
    QTemporaryDir temp;
    QueryAPIErrorList errors;
    // This model has no device data; its MPN parameters come only from setTemplateData().
    QueryProbe model(errors, nullptr);
    model.manifests = moveManifests();
    // Without template data the creation fails like a template that throws.
    EXPECT_FALSE(model.createBsp("Board", QDir(temp.path()), "M1", "3.2.0", "move", "1.0"));
    EXPECT_EQ(texts(errors), QStringList{"No template data was set."});
    EXPECT_TRUE(model.bspName.isEmpty());

    errors.clear();
    // Gives the template folder and the parameters per MPN. Only M1 is listed, with family alpha.
    ASSERT_TRUE(model.setTemplateData(templateFolder("move").absolutePath(), {{"M1", {{"family", "alpha"}}}}));
    ASSERT_TRUE(model.createBsp("Other", QDir(temp.path()), "M1", "3.2.0", "move", "1.0"))
        << texts(errors).join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();
    const QString bsp = temp.path() + "/TARGET_Other";
    EXPECT_EQ(readBytes(bsp + "/include/board.h"), "#define BOARD_MPN \"M1\"\n");
    EXPECT_TRUE(QFileInfo::exists(bsp + "/deps/core.zelx"));
    const QJsonObject props = propsSection(bsp + "/props.json");
    // Unlike the configurator model, this one writes an empty dependencies object.
    EXPECT_EQ(props.value("dependencies").toObject(), QJsonObject()) << "an empty dependency section";
    EXPECT_EQ(props.value("template").toObject(), QJsonObject({{"id", "move"}, {"version", "1.0"}}));

    // An MPN without parameters gets an empty entry; the template then throws.
    EXPECT_FALSE(model.createBsp("Third", QDir(temp.path()), "M7", "3.2.0", "move", "1.0"));
    EXPECT_EQ(texts(errors), QStringList{"Device did not contain parameter family"});
    EXPECT_TRUE(model.bspName.isEmpty());
}

} // namespace
