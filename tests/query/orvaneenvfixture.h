#pragma once

// A query environment built in a temporary folder of its own: settings file, query log and
// the process-wide state it touches (library variable, data folder overrides, proxy) are
// private to the test and put back afterwards.
#include "query/core/orvaneenv.h"
#include "query/core/orvaneenvfactory.h"
#include "query/core/platformpaths.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <memory>

namespace querytest {

using EnvPtr = std::unique_ptr<tessaly::zel::zelqueryapi::OrvaneEnv, tessaly::zel::zelqueryapi::OrvaneEnvDeleter>;

class OrvaneEnvTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        tessaly::zel::zelqueryapi::setUserDataDirectoryOverride(QString());
        tessaly::zel::zelqueryapi::setSystemDataDirectoryOverride(QString());
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    /// "$" in the text stands for the temporary folder.
    QString fill(QString text) const { return text.replace(QLatin1Char('$'), dir.path()); }

    /// Writes the "zel" members of the settings file.
    void writeSettings(const QByteArray &members)
    {
        kvtest::writeFile(path("settings.json"), "{\"zel\": {" + members + "}}");
    }

    EnvPtr make(const QStringList &arguments)
    {
        return EnvPtr(new tessaly::zel::zelqueryapi::OrvaneEnv(arguments));
    }

    /// The query log's lines without their level prefix.
    QStringList logLines() const
    {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(kvtest::readFile(path("query.log"))).split(QLatin1Char('\n'))) {
            const qsizetype colon = line.indexOf(QLatin1String(" : "));
            if (colon >= 0)
                lines.append(line.mid(colon + 3));
        }
        return lines;
    }

    QTemporaryDir dir;
    kvtest::ScopedEnv settingsFile{"TEST_SETTINGS_FILE", QFile::encodeName(path("settings.json"))};
    kvtest::ScopedEnv logFile{"ZEL_QUERY_API_LOG_FILE", QFile::encodeName(path("query.log"))};
    kvtest::ScopedEnv logLevel{"ZEL_QUERY_API_LOG_LEVEL", nullptr};
    kvtest::ScopedEnv libraries{"ZEL_DEVICE_LIBRARY_PATHS", nullptr};
    kvtest::ScopedEnv toolsPaths{"KV_TOOLS_PATHS", nullptr};
    kvtest::ScopedEnv localContent{"ZEL_USE_LOCAL_CONTENT", nullptr};
    kvtest::ScopedEnv lcsDir{"TEST_LCS_DIR", nullptr};
    kvtest::ScopedEnv lcsPath{"ZEL_LOCAL_CONTENT_PATH", nullptr};
};

} // namespace querytest
