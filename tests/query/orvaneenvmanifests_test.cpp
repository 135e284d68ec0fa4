// The manifest road of an environment that createOrvaneEnv makes, against a local server.
#include "query/api/iorvaneenv.h"
#include "query/api/loadflags.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/orvaneenvfactory.h"
#include "tests/common/kvhttpserver.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/query/querytestutils.h"

#include <QSignalSpy>

#include <gtest/gtest.h>


using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

class EnvironmentManifests : public OrvaneEnvLoadTest
{
protected:
    void SetUp() override
    {
        OrvaneEnvLoadTest::SetUp();
        ASSERT_TRUE(server.start());
    }

    kvtest::HttpServer server;
};

} // namespace

TEST_F(EnvironmentManifests, LoadsManifestDataSynchronouslyFromTheServer)
{
    server.script("/content/sm.xml",
                  {{200, "<super-manifest version=\"2.0\"><app-manifest-list/><board-manifest-list/>"
                         "<middleware-manifest-list><middleware-manifest><uri>libs/mw.xml</uri>"
                         "</middleware-manifest></middleware-manifest-list></super-manifest>"}});
    server.script("/content/libs/mw.xml",
                  {{200, "<middleware><middleware><name>Lib</name><id>devlib</id>"
                         "<uri>https://git.example/devlib.git</uri><versions><version flow_version=\"2.0\">"
                         "<num>1.0.0</num><commit>release-v1.0.0</commit></version></versions></middleware>"
                         "</middleware>"}});
    kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/content/sm.xml").toEncoded());
    writeSettings("\"operating_mode\": \"online\"");

    const OrvaneEnvPtr env = makeSuiteEnvironment(folder("tools_6.1"));
    ASSERT_TRUE(env);
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS))
        << entries(env->errors()).join('\n').toStdString();
    const auto db = std::dynamic_pointer_cast<ManifestDbMaker>(env->manifestDb());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->groupById("devlib"));
    EXPECT_EQ(db->superManifestUrls(), QList<QUrl>{server.url("/content/sm.xml")});
    EXPECT_EQ(server.requestCount("/content/libs/mw.xml"), 1);

    QSignalSpy check(env.get(), &IOrvaneEnv::superManifestCheck);
    env->manifestDbLocMgr();
    ASSERT_TRUE(waitFor(check));
    EXPECT_TRUE(check.first().first().toBool());
    QCoreApplication::processEvents();
    EXPECT_EQ(check.count(), 1);
}
