#pragma once

// A server core over a copy of the demo design (or another fixture design) and the sample
// library, for tests of the core.
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "backend/kvservercore.h"
#include "backend/kvserverlog.h"
#include "tests/common/kvfixturesuite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

class KvDemoCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using namespace velden::config_hw::server;
        ASSERT_TRUE(dir.isValid());
        const QString design = dir.filePath(designName);
        ASSERT_TRUE(QFile::copy(QDir(KVTEST_FIXTURES_DIR).filePath(QStringLiteral("designs/") + designName), design));
        QString error;
        ASSERT_TRUE(log.open(dir.filePath(QStringLiteral("server.log")), &error)) << error.toStdString();
        log.setEcho(echo);
        auto loaded = KvDesignFile::read(design, *library);
        ASSERT_TRUE(loaded) << loaded.error().message().toStdString();
        core = std::make_unique<KvServerCore>(loaded.value(), design, library, true, log);
    }

    /// Whether the log also goes to standard error.
    bool echo = true;
    /// The design of the fixture designs that the core serves a copy of.
    QString designName = QStringLiteral("demo.velden");
    QTemporaryDir dir;
    velden::config_hw::server::KvServerLog log;
    std::shared_ptr<const velden::config_hw::server::KvDeviceLibrary> library =
        std::make_shared<velden::config_hw::server::KvDeviceLibrary>(std::vector<std::string>{
            QDir(KVTEST_FIXTURES_DIR).filePath(QStringLiteral("sample-library/devicesupport.xml")).toStdString()});
    std::unique_ptr<velden::config_hw::server::KvServerCore> core;
};
