// The dependency list after a device change (fixture template "move": family alpha needs
// "core" and "shared", family beta "shared" and "extra") and the removal of shared requests.
#include "tests/bsp/bspmovetestsupport.h"
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "query/core/projects/zelassetrequest.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using tessaly::zel::zelqueryapi::ZelAssetRequest;
using velden::config_toolkit::BspAssetRequests;

namespace {

// Package props naming template move 1.0, with no dependencies section.
const QByteArray kProps = R"({"core": {"id": "b"}, "opt": {"props": {"template": {"id": "move", "version": "1.0"}}}})";

std::shared_ptr<ZelAssetRequest> request(const QString &name, const QString &commit)
{
    // The URL and the "$$LOCAL$$/" path are both built from the name. describe() prints only the
    // asset name and the commit.
    return ZelAssetRequest::create("https://git.example/" + name + ".git", commit, "$$LOCAL$$/" + name, false);
}

/// "name@commit" of each request, in order.
QString describe(const BspAssetRequests &requests)
{
    QStringList parts;
    for (const auto &entry : requests)
        parts.append(entry->assetName() + "@" + entry->commit());
    return parts.join(' ');
}

TEST(BspDependencies, RemoveCommonRequestsPairsEachOnce)
{
    QList<std::shared_ptr<ZelAssetRequest>> first{request("a", "release-v1.0.0"), request("b", "release-v1.0.0"),
                                                  request("a", "release-v1.0.0"), request("c", "release-v1.0.0")};
    QList<std::shared_ptr<ZelAssetRequest>> second{request("c", "release-v2.0.0"), request("a", "release-v1.0.0")};
    velden::config_toolkit::BSPDataModel::removeCommonRequests(first, second);
    EXPECT_EQ(describe({first.cbegin(), first.cend()}), "b@release-v1.0.0 a@release-v1.0.0 c@release-v1.0.0");
    EXPECT_EQ(describe({second.cbegin(), second.cend()}), "c@release-v2.0.0") << "another commit does not match";
}

/// A loaded package for M2 (beta) whose dependency folder locks "core" to release-v1.0.0.
class DependencyFixture
{
public:
    // The package is loaded before device data and the template are set, because a load clears
    // both.
    DependencyFixture() : model(errors)
    {
        bsp = writeBsp(temp.path(), "D", "DEVICE:=M2\n", kProps);
        // Locks core to release-v1.0.0. That commit is used when core has to be added back.
        kvtest::writeFile(bsp + "/deps/assetlocks.json",
                          R"([{"asset-name": "core", "locked-commit": "release-v1.0.0"}])");
        // The constructor cannot assert, so the result is kept for the test to check.
        loaded = model.loadBsp(QDir(bsp), QString(), QString());
        model.setDeviceData({{"M1", moveDevice("alpha")}, {"M2", moveDevice("beta")}, {"M3", moveDevice("alpha")}},
                            {});
        model.addTemplate("move", "1.0", templateFolder("move").absolutePath());
        model.manifests = moveManifests();
    }

    AssetServicesScope services;
    QTemporaryDir temp;
    QueryAPIErrorList errors;
    ConfigProbe model;
    QString bsp;
    bool loaded = false;
};

TEST(BspDependencies, AfterADeviceChange)
{
    const QString hints = "This most commonly happens when using an older BSP template.\n"
                          "Upgrading the BSP template will usually fix this.";
    struct Case
    {
        const char *what;
        QString oldMpn;
        QString newMpn;
        bool withManifests;
        QString result;
        QString errors;
    };
    const Case cases[] = {
        {"beta to alpha: extra dropped, core added at its lock", "M2", "M1", true,
         "shared@release-v2.0.0 other@release-v1.0.0 core@release-v1.2.0 core@release-v1.0.0", ""},
        {"alpha to beta: core dropped, extra added", "M1", "M2", true,
         "shared@release-v2.0.0 extra@release-v3.0.0 other@release-v1.0.0 extra@release-v3.0.0", ""},
        {"one template for both devices", "M1", "M3", true,
         "shared@release-v2.0.0 extra@release-v3.0.0 other@release-v1.0.0 core@release-v1.2.0", ""},
        {"an unknown old device", "M9", "M1", true,
         "shared@release-v2.0.0 extra@release-v3.0.0 other@release-v1.0.0 core@release-v1.2.0",
         "Device M9 not found.\n" + hints},
        {"no manifest database", "M2", "M1", false,
         "shared@release-v2.0.0 extra@release-v3.0.0 other@release-v1.0.0 core@release-v1.2.0",
         "The manifest database is not available."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DependencyFixture fixture;
        ASSERT_TRUE(fixture.loaded) << texts(fixture.errors).join('\n').toStdString();
        // With no manifest database the list comes back unchanged and one message is added.
        if (!c.withManifests)
            fixture.model.manifests.reset();
        const BspAssetRequests current{request("shared", "release-v2.0.0"), request("extra", "release-v3.0.0"),
                                       request("other", "release-v1.0.0"), request("core", "release-v1.2.0")};
        const BspAssetRequests result =
            fixture.model.dependenciesAfterDeviceChange(c.oldMpn, c.newMpn, current, QString(), QString());
        EXPECT_EQ(describe(result), c.result);
        EXPECT_EQ(texts(fixture.errors).join('\n'), c.errors);
    }
}

TEST(BspDependencies, GivenTemplateAndQueryLayerModel)
{
    DependencyFixture fixture;
    ASSERT_TRUE(fixture.loaded);
    // A given template that is not registered throws inside the instantiation.
    const BspAssetRequests current{request("shared", "release-v2.0.0")};
    // An unregistered template leaves the list unchanged and reports it in the first message.
    EXPECT_EQ(describe(fixture.model.dependenciesAfterDeviceChange("M2", "M1", current, "nosuch", "1.0")),
              "shared@release-v2.0.0");
    EXPECT_EQ(texts(fixture.errors).value(0), "Template nosuch not loaded.");

    QueryAPIErrorList errors;
    QueryProbe model(errors, nullptr);
    model.manifests = moveManifests();
    ASSERT_TRUE(model.loadBsp(QDir(fixture.bsp), QString(), QString()));
    // Without template data the query layer model returns the list unchanged and adds one message.
    EXPECT_EQ(describe(model.dependenciesAfterDeviceChange("M2", "M1", current)), "shared@release-v2.0.0");
    EXPECT_EQ(texts(errors), QStringList{"No template data was set."});
    errors.clear();
    ASSERT_TRUE(model.setTemplateData(templateFolder("move").absolutePath(),
                                      {{"M1", {{"family", "alpha"}}}, {"M2", {{"family", "beta"}}}}));
    const BspAssetRequests both{request("shared", "release-v2.0.0"), request("extra", "release-v3.0.0")};
    // Beta to alpha removes extra and adds core at the locked release-v1.0.0 from assetlocks.json.
    EXPECT_EQ(describe(model.dependenciesAfterDeviceChange("M2", "M1", both)),
              "shared@release-v2.0.0 core@release-v1.0.0");
    EXPECT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();
    // A device without parameters gets an empty entry and the template's own message, no hints.
    EXPECT_EQ(describe(model.dependenciesAfterDeviceChange("M7", "M1", both)), describe(both));
    EXPECT_EQ(texts(errors), QStringList{"Device did not contain parameter family"});
    EXPECT_TRUE(model.deviceParameters.contains("M7"));
}

} // namespace
