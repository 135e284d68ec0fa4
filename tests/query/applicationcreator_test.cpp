// Creating applications from template folders and BSP folders through an environment of
// createOrvaneEnv, loaded with real make; the structure of existing applications.
#include "query/core/projects/applicationcreator.h"

#include "query/api/zelcanceltoken.h"
#include "query/core/projects/appsources.h"
#include "tests/common/kvhttpserver.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/appfixture.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/query/querytestutils.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessaly::zel::zelqueryapi;
using querytest::AppTree;
using querytest::entries;

namespace {

/// The texts of the step signals of a spy (level:text).
QStringList stepTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &signal : spy)
        texts.append(QString::number(signal.at(0).toInt()) + ":" + signal.at(1).toString());
    return texts;
}

/// An environment of createOrvaneEnv over a tools folder with the suite's shell programs, its
/// tools and (empty) manifests loaded; a template application and a BSP folder on disk.
class CreatorTest : public querytest::OrvaneEnvLoadTest
{
protected:
    void SetUp() override
    {
        OrvaneEnvLoadTest::SetUp();
        ASSERT_TRUE(server.start());
        server.script("/content/sm.xml",
                      {{200, "<super-manifest version=\"2.0\"><app-manifest-list/><board-manifest-list/>"
                             "<middleware-manifest-list/></super-manifest>"}});
        manifests = std::make_unique<kvtest::ScopedEnv>("KvRemoteManifestOverride",
                                                         server.url("/content/sm.xml").toEncoded());
        writeSettings("\"operating_mode\": \"online\"");
        kvtest::writeFile(bspPath("bsp.mk"), "");
        kvtest::writeFile(bspPath("props.json"), "{}");
        QDir().mkpath(target());
    }

    void TearDown() override
    {
        creator.reset();
        env.reset();
        OrvaneEnvLoadTest::TearDown();
    }

    QString bspPath(const QString &relative = QString()) const
    {
        const QString base = tree.root.filePath("bsps/TARGET_ABC");
        return relative.isEmpty() ? base : base + "/" + relative;
    }
    QString target() const { return tree.root.filePath("new"); }
    QString made(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? target() + "/made" : target() + "/made/" + relative;
    }

    /// An untyped template at the tree's application folder with a library and launch configurations.
    void untypedTemplate(const QByteArray &libsLine = "ZEL_LIBS=libs")
    {
        QStringList lines = AppTree::projectLines({});
        lines.replaceInStrings("ZEL_LIBS=libs", QString::fromUtf8(libsLine));
        lines << "ZEL_FLOW_VERSION=2";
        tree.makefile({}, lines, "TARGET=B\n");
        kvtest::writeFile(tree.path("libs/old/a.c"), "old");
        kvtest::writeFile(tree.path("libs/keep.txt"), "keep");
        kvtest::writeFile(tree.path(".zelLaunchConfigs/run.launch"), "x");
        kvtest::writeFile(tree.path("main.c"), "int main(void) { return 0; }\n");
    }

    /// The environment with tools and manifests loaded, and its creator.
    void makeCreator(bool synchronous, std::shared_ptr<ZelCancelToken> token = nullptr)
    {
        env = makeSuiteEnvironment(tree.tools);
        ASSERT_TRUE(env);
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS))
            << entries(env->errors()).join('\n').toStdString();
        creator = env->createApplicationCreator(synchronous, std::move(token), 0);
        ASSERT_TRUE(std::dynamic_pointer_cast<ApplicationCreator>(creator));
    }

    bool createFromFolders(const QString &bspName = QString())
    {
        return creator->createApplication(QDir(tree.app), QDir(bspPath()), QDir(target()), "made", bspName,
                                          std::nullopt);
    }

    std::string errorText() const { return entries(env->errors()).join('\n').toStdString(); }

    AppTree tree;
    kvtest::HttpServer server;
    std::unique_ptr<kvtest::ScopedEnv> manifests;
    kvtest::ScopedEnv invalid{"ZEL__GAI_CACHE_INVALID", nullptr};
    kvtest::ScopedEnv targetVariable{"TARGET", nullptr};
    kvtest::ScopedEnv toolchain{"TOOLCHAIN", nullptr};
    OrvaneEnvPtr env;
    std::shared_ptr<IApplicationCreator> creator;
};

TEST_F(CreatorTest, FolderTemplateAndFolderBspGiveALoadableApplication)
{
    untypedTemplate();
    makeCreator(true);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy starts(creator.get(), &IApplicationCreator::startStep);
    QSignalSpy finishes(creator.get(), &IApplicationCreator::finishStep);
    QSignalSpy output(creator.get(), &IApplicationCreator::streamStdout);

    ASSERT_TRUE(createFromFolders()) << errorText();
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created.first().at(0).toBool());
    // The template was copied without its launch configurations and libraries; the BSP is the
    // project's active one and the project has an id.
    EXPECT_TRUE(QFileInfo(made("main.c")).isFile());
    EXPECT_FALSE(QFileInfo::exists(made(".zelLaunchConfigs")));
    EXPECT_FALSE(QFileInfo::exists(made("libs/old")));
    EXPECT_TRUE(QFileInfo(made("libs/keep.txt")).isFile());
    EXPECT_TRUE(QFileInfo(made("TARGET_ABC/bsp.mk")).isFile());
    EXPECT_TRUE(kvtest::readFile(made("Makefile")).startsWith("TARGET=ABC\n"));
    EXPECT_TRUE(QFileInfo(made("project_info.json")).isFile());
    // The template itself is untouched.
    EXPECT_TRUE(QFileInfo(tree.path("libs/old/a.c")).isFile());
    // The environment holds the new application.
    ASSERT_TRUE(env->appInfo());
    EXPECT_EQ(env->appInfo()->directory().absolutePath(), made());
    EXPECT_EQ(env->appInfo()->projects().value(0)->target(), "ABC");

    const QStringList started = stepTexts(starts);
    EXPECT_EQ(started.mid(0, 4), (QStringList{"0:Starting application creation for '" + made() + "'.",
                                              "1:Acquiring the application source '" + tree.app + "'.",
                                              "1:Loading the application.", "1:Processing project 'made'."}));
    const QStringList finished = stepTexts(finishes);
    EXPECT_TRUE(finished.contains("1:Acquired application source successfully."));
    EXPECT_TRUE(finished.contains("1:Project \"made\" created successfully.")) << finished.join('\n').toStdString();
    EXPECT_EQ(finished.last(), "0:Successfully created \"made\" application.");
    ASSERT_GE(output.size(), 2);
    EXPECT_EQ(output.at(0).at(0).toString(), "Copying " + tree.app + " to " + made() + ".");
    EXPECT_EQ(output.at(1).at(0).toString(), "Copied " + tree.app + " to " + made() + ".");
    EXPECT_EQ(std::dynamic_pointer_cast<ApplicationCreator>(creator)->state(), ApplicationCreator::Succeeded);
}

} // namespace
