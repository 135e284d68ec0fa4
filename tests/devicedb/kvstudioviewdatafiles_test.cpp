/*
 * Tests how a studio view loads the data files it refers to: the product links, the woundings and
 * the IP connectivity folder. Each getter returns a result with a named flag, an error and shared
 * data. The first call settles that result, and later calls return it unchanged even after the
 * files on disk change. loadIpConnectivity instead reads again on every call. StudioViewFolder
 * gives each test its own library with a view folder, and viewXml turns an element body into
 * view.xml text.
 */
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::StudioViewFolder;
using kvdevicedbtest::viewXml;

namespace {

// Puts body inside a Woundings root that carries the namespace and xml_version attribute, so a
// test can write a woundings.xml with only the entries it needs; woundings("") gives an empty
// root.
QByteArray woundings(const QByteArray &body)
{
    return "<Woundings xmlns=\"http://schemas.tessaly.example/xsd/kvchipresourcewoundings_v1\" xml_version=\"1\">" + body
        + "</Woundings>";
}

} // namespace

// No view.xml element names any data file, so every getter reports not named, with no error and no
// data.
TEST(KvStudioViewDataFiles, AbsentFilesAreNotLookedForAgain)
{
    StudioViewFolder folder;
    auto view = folder.view(viewXml(""));
    const auto links = view->getProductLinks();
    EXPECT_FALSE(links.named);
    EXPECT_TRUE(links.error.isSuccess());
    EXPECT_EQ(links.data, nullptr);
    // Written only after the first lookup; the next getter still reports not named, so the absent
    // outcome was stored rather than looked up again.
    kvtest::writeFile(folder.viewFolder() + QStringLiteral("/product_links.list"), "[A](http://a)\n");
    EXPECT_FALSE(view->getProductLinks().named);
    EXPECT_FALSE(view->getWoundings().named);
    EXPECT_FALSE(view->getIpConnectivity().named);
    EXPECT_EQ(view->loadIpConnectivity(), nullptr);
}

TEST(KvStudioViewDataFiles, PresentFilesLoadOnce)
{
    StudioViewFolder folder;
    // Written before the view exists and named by no element: product_links.list is found by its
    // fixed name in the view folder.
    kvtest::writeFile(folder.viewFolder() + QStringLiteral("/product_links.list"), "[A](http://a)\n");
    kvtest::writeFile(folder.viewFolder() + QStringLiteral("/woundings.xml"),
                      woundings(R"(<MemoryWounding name="P" memoryId="m"/>)"));
    auto view = folder.view(viewXml(R"(<Wounding location="woundings.xml"/><Connectivity location="ipconn"/>)"));
    const auto links = view->getProductLinks();
    ASSERT_TRUE(links.named && links.data);
    EXPECT_EQ(links.data->links.size(), 1u);
    const auto first = view->getWoundings();
    ASSERT_TRUE(first.named && first.data);
    EXPECT_EQ(first.data->memoryWoundings.at(QStringLiteral("m")), QStringLiteral("P"));
    // Kept: a changed file is not read again.
    QFile::remove(folder.viewFolder() + QStringLiteral("/woundings.xml"));
    // A pointer comparison, so the very object from the first call is handed out again, not an
    // equal copy.
    EXPECT_EQ(view->getWoundings().data, first.data);

    // A missing connectivity folder is a failure naming it, and the failure is kept.
    const QString ipconn = view->getConnectivityFile().value_or(QString());
    ASSERT_TRUE(ipconn.endsWith(QLatin1String("/ipconn"))) << ipconn.toStdString();
    const auto missing = view->getIpConnectivity();
    EXPECT_TRUE(missing.named);
    // The message quotes the resolved folder path, not the location as written in view.xml.
    EXPECT_EQ(missing.error.message(), QStringLiteral("Cannot read the IP connectivity folder '%1'.").arg(ipconn));
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(view->loadIpConnectivity(), nullptr);

    // An empty folder is an empty map, and every fresh load is the caller's own.
    ASSERT_TRUE(QDir().mkpath(ipconn));
    // The folder now exists, but the getter still returns the stored failure with no data.
    EXPECT_EQ(view->getIpConnectivity().data, nullptr);
    const auto fresh = view->loadIpConnectivity();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->map.empty());
    // Two loads give two different pointers, so nothing is shared between calls.
    EXPECT_NE(fresh, view->loadIpConnectivity());
}

// Two woundings failures are checked: a named file that does not exist, and a Wounding without
// location, which resolves to the view folder itself. Both report named with an error. The second
// call repeats the first message.
TEST(KvStudioViewDataFiles, FailureIsKept)
{
    struct Case
    {
        const char *name;
        QByteArray element;
    };
    const std::vector<Case> cases = {{"missing file", R"(<Wounding location="none.xml"/>)"},
                                     {"no location: the folder itself", "<Wounding/>"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StudioViewFolder folder;
        auto view = folder.view(viewXml(c.element));
        const auto first = view->getWoundings();
        EXPECT_TRUE(first.named);
        EXPECT_TRUE(first.error.isError());
        EXPECT_EQ(first.data, nullptr);
        // Only the missing-file case can be repaired by writing the file; the stored error must
        // still come back unchanged.
        if (QByteArray(c.name) == "missing file")
            kvtest::writeFile(folder.viewFolder() + QStringLiteral("/none.xml"), woundings(""));
        EXPECT_EQ(view->getWoundings().error.message(), first.error.message());
    }
}
