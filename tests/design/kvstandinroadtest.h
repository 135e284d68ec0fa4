#pragma once

#include "tests/common/kvfixturesuite.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "toolkit/design/kvserverlauncher.h"

#include <QDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kvtest {

/// A design-file manager working against the stand-in back end in a throw-away
/// suite; every server the test started is stopped and reaped afterwards.
class StandInRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (KVTEST_SERVER_EXE.isEmpty())
            GTEST_SKIP() << "the stand-in back end is not built";
        m_suite = std::make_unique<KvFixtureSuite>(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
        ASSERT_TRUE(m_suite->isValid()) << m_suite->errorString().toStdString();
        m_suite->applyToProcess();
        qunsetenv("TARNHOLD_STANDIN_FAULTS");
        // The back end ends soon after its last client has gone, yet waits long enough
        // for its first one on a loaded machine.
        qputenv("TARNHOLD_STANDIN_IDLE_MS", "1000");
        m_environment.libraries = {m_suite->libraryFile()};
        m_environment.toolsDir = m_suite->toolsDir();
        velden::config_toolkit::setDesignEnvironment(&m_environment);
        m_savedCurrent = QDir::currentPath();
    }

    void TearDown() override
    {
        if (m_manager && m_closeAtTearDown)
            m_manager->closeWithPrompt(true, true);
        m_manager.reset();
        velden::config_toolkit::setDesignEnvironment(nullptr);
        qunsetenv("TARNHOLD_STANDIN_IDLE_MS");
        QDir::setCurrent(m_savedCurrent);
        if (m_suite)
            m_suite->stopServers();
        velden::config_hw::client::reapLaunchedServers();
        m_suite.reset();
    }

    void makeManager(std::optional<velden::config_toolkit::KvMpnCheckRequest> mpnCheck = std::nullopt)
    {
        m_prompts = new RecordingPrompts;
        m_manager = std::make_unique<velden::config_toolkit::KvDesignFileManager>(mpnCheck, m_prompts, new QUndoStack,
                                                                                nullptr, false);
    }

    std::unique_ptr<KvFixtureSuite> m_suite;
    FakeEnvironment m_environment;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<velden::config_toolkit::KvDesignFileManager> m_manager;
    QString m_savedCurrent;
    bool m_closeAtTearDown = true;
};

} // namespace kvtest
