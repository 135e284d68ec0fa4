// The design-file window over the real design-file manager and the stand-in back end:
// open, the stand-in's notices in the Notice List, an edit, save and the close prompt.

#include "tests/design/kvstandinroadtest.h"
#include "tests/windows/kvdesignwindowtestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticesetview.h"

#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::config_toolkit;

namespace {

const QString kDevice = QStringLiteral("dev0");
const QString kPin = QStringLiteral("port[0].pin[0]");

class DesignWindowRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        KvAppSettings::settings()->remove(QStringLiteral("KvNoticeSetView"));
        makeManager();
        m_window = std::make_unique<TestDesignWindow>(m_manager.get(), nullptr, true);
    }

    void TearDown() override
    {
        m_window.reset();
        StandInRoadTest::TearDown();
    }

    QStringList noticeMessages() const
    {
        QStringList messages;
        const auto *tree = m_window->noticeView->findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
        for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
            messages.append(tree->topLevelItem(i)->text(2));
        return messages;
    }

    std::unique_ptr<TestDesignWindow> m_window;
};

TEST_F(DesignWindowRoad, OpenEditSaveAndClose)
{
    const QString design = m_suite->designPath();
    const QString display = QGuiApplication::applicationDisplayName();
    ASSERT_TRUE(m_window->loadFile(design));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("%1[*] - %2").arg(design, display));
    EXPECT_EQ(m_window->recentFileList().first(), design);
    EXPECT_EQ(noticeMessages(), QStringList{"VM0S32-QFN32: 7 of 19 resources enabled."});
    EXPECT_EQ(m_window->logFiles.size(), 2) << m_window->logFiles.join(QLatin1Char('|')).toStdString();

    const KvErrorInfo edited = m_manager->setParameterValue(
        kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, kPin, QString(), QStringLiteral("label"), "Label"),
        kPin, QStringLiteral("P0.0"), QStringLiteral("label"), QStringLiteral("Label"), QStringLiteral("Green LED"));
    ASSERT_TRUE(edited.isSuccess()) << edited.message().toStdString();
    EXPECT_TRUE(m_window->isWindowModified());
    EXPECT_EQ(m_window->saveStatus.textLabel->text(), QStringLiteral("Changes are not saved"));

    m_window->saveAction->trigger();
    EXPECT_FALSE(m_window->isWindowModified());
    EXPECT_EQ(m_window->saveStatus.textLabel->text(), QStringLiteral("File saved, source code generated"));

    const KvErrorInfo again = m_manager->setParameterValue(
        kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, kPin, QString(), QStringLiteral("label"), "Label"),
        kPin, QStringLiteral("P0.0"), QStringLiteral("label"), QStringLiteral("Label"), QStringLiteral("Blue LED"));
    ASSERT_TRUE(again.isSuccess()) << again.message().toStdString();
    m_window->show();
    m_prompts->saveAnswer = QMessageBox::Cancel;
    EXPECT_FALSE(m_window->close());
    EXPECT_EQ(m_manager->fileName(), design);
    EXPECT_TRUE(m_window->isVisible());

    m_prompts->saveAnswer = QMessageBox::No;
    EXPECT_TRUE(m_window->close());
    EXPECT_TRUE(m_manager->fileName().isEmpty());
    EXPECT_EQ(m_window->windowTitle(), display);
    EXPECT_TRUE(noticeMessages().isEmpty());
    EXPECT_TRUE(m_prompts->shown.empty());
}

} // namespace
