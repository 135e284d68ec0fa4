// The dependency folder that "deps_dir" of a package's "props.json" names must lie inside the
// package, as written and through links: a replaced dependency list deletes and writes request
// files there only.
#include "tests/bsp/bspmovetestsupport.h"
#include "tests/bsp/bsptestsupport.h"

#include "query/core/projects/zelassetrequest.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using tessaly::zel::zelqueryapi::ZelAssetRequest;

namespace {

const QByteArray kCore = "https://git.example/core.git#release-v1.0.0#$$LOCAL$$/core\n";

// Splices the name into the JSON text as it is, so the tests only use names that need no JSON
// escaping.
QByteArray propsWithDepsDir(const QString &depsDir)
{
    return QStringLiteral(R"({"core": {"id": "b"}, "opt": {"props": {"deps_dir": "%1"}}})").arg(depsDir).toUtf8();
}

TEST(BspDependencyFolder, ReplacedDependenciesStayInThePackage)
{
    // Each row names a deps_dir that ends up outside the package or at the package folder itself;
    // only the last row reaches outside through a link, not by its name.
    struct Case
    {
        const char *what;
        QString depsDir;     // "@" stands for the temporary folder
        bool linkToOutside;  // "deps" in the package links to the outside folder
    };
    const Case cases[] = {
        {"a name that climbs out", "../../outside", false},
        {"an absolute name", "@/outside", false},
        {"the package folder itself", ".", false},
        {"a link out of the package", "deps", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AssetServicesScope services;
        QTemporaryDir temp;
        QString depsDir = c.depsDir;
        // "@/outside" becomes an absolute path into the temporary folder, such as
        // "<temp>/outside", so that row is absolute no matter where the folder was made.
        depsDir.replace('@', temp.path());
        const QString bsp = writeBsp(temp.path(), "P", "DEVICE:=M1\n", propsWithDepsDir(depsDir));
        // The package's request for "core", and one of the same name outside it.
        kvtest::writeFile(bsp + "/core.zelx", kCore);
        // A request of the same name outside the package: if the refused change deleted or rewrote
        // in the wrong folder, this file would be missing or changed.
        kvtest::writeFile(temp.path() + "/outside/core.zelx", kCore);
        if (c.linkToOutside)
            makeLink(temp.path() + "/outside", bsp + "/deps");
        // The bytes are read before the change so the last check can prove that props.json was not
        // rewritten.
        const QByteArray props = readBytes(bsp + "/props.json");

        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        model.manifests = moveManifests();
        // The load has to succeed even with a bad deps_dir: the folder is only checked when the
        // list is replaced.
        ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString())) << texts(errors).join('\n').toStdString();
        ASSERT_EQ(model.assetRequests.size(), 1);
        const auto extra =
            ZelAssetRequest::create("https://git.example/extra.git", "release-v3.0.0", "$$LOCAL$$/extra", false);
        // Replacing the list with one new request is refused, and the error quotes deps_dir as
        // written (after the "@" replacement) beside the package path.
        EXPECT_FALSE(model.setDependencies({extra}));
        EXPECT_EQ(texts(errors), QStringList{QStringLiteral("The BSP dependency folder '%1' lies outside the BSP "
                                                            "folder '%2'.")
                                                 .arg(depsDir, bsp)});
        // The outside folder still holds just the one original request, byte for byte: nothing was
        // deleted there and no "extra" request was written.
        EXPECT_EQ(listFolder(temp.path() + "/outside"), "core.zelx");
        EXPECT_EQ(readBytes(temp.path() + "/outside/core.zelx"), kCore);
        EXPECT_EQ(readBytes(bsp + "/props.json"), props);
    }
}

// The link "deps" points to "store" inside the package, so resolving it stays inside and the
// change goes through.
TEST(BspDependencyFolder, ALinkInsideThePackageIsFollowed)
{
    AssetServicesScope services;
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "P", "DEVICE:=M1\n", propsWithDepsDir("deps"));
    kvtest::writeFile(bsp + "/store/core.zelx", kCore);
    makeLink(bsp + "/store", bsp + "/deps");
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    model.manifests = moveManifests();
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString())) << texts(errors).join('\n').toStdString();
    // An empty list deletes the package's only request, and the deletion lands in the link's
    // target "store".
    EXPECT_TRUE(model.setDependencies({})) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(listFolder(bsp + "/store"), "");
}

} // namespace
