/*
 * Tests KvConfigurationBase through ToyConfiguration, setting noticeList directly as pairs of type
 * and text. It checks how the most severe type, the error check and the numbered notice text
 * follow from that list. It also checks the order of signals around reload, and that setModified
 * signals even when the value stays the same.
 */
#include "tests/windows/kvconfigtestsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::configtest;

TEST(KvConfigurationBase, WithoutNoticesGivesSideEffectEmptyTextAndNoErrors)
{
    ToyConfiguration config;
    // With no notices the most severe type falls back to sideEffect, code 50, while the text stays
    // empty and there are no errors.
    EXPECT_EQ(config.mostSevereNoticeType().code(), 50);
    EXPECT_EQ(config.mostSevereNoticeType(), KvNoticeType::sideEffect());
    EXPECT_TRUE(config.noticesText().isEmpty());
    EXPECT_TRUE(config.hasNoErrors());
    EXPECT_FALSE(config.isFlagSet());
    EXPECT_EQ(config.first() + config.second() + config.third() + config.fourth(), 10);
}

TEST(KvConfigurationBase, FirstOfEqualWarningsWinsAndErrorsAreSeen)
{
    // Two distinct types with the same code 20 show how ties are broken.
    const KvNoticeType firstWarning(20, QStringLiteral("Warning A"), QStringLiteral("As"), QIcon());
    const KvNoticeType secondWarning(20, QStringLiteral("Warning B"), QStringLiteral("Bs"), QIcon());
    ToyConfiguration config;
    config.noticeList = {{KvNoticeType::info(), QStringLiteral("i")},
                         {firstWarning, QStringLiteral("a")},
                         {secondWarning, QStringLiteral("b")}};
    // Info ranks below the warnings, and of the two equal warnings the first in the list wins.
    EXPECT_EQ(config.mostSevereNoticeType().name(), QStringLiteral("Warning A"));
    EXPECT_TRUE(config.hasNoErrors());

    // Adding an error makes it the most severe type and turns hasNoErrors false.
    config.noticeList.append({KvNoticeType::error(), QStringLiteral("e")});
    EXPECT_EQ(config.mostSevereNoticeType(), KvNoticeType::error());
    EXPECT_FALSE(config.hasNoErrors());
}

TEST(KvConfigurationBase, NoticesTextIsNumberedWithOneFinalPeriod)
{
    ToyConfiguration config;
    config.noticeList = {{KvNoticeType::warning(), QStringLiteral("Clock too fast")},
                         {KvNoticeType::error(), QStringLiteral("Pin missing.")}};
    // Each notice is numbered and prefixed with its type name. A period is added only where the
    // text lacks one, and lines are joined by newlines with none at the end.
    const QString expected = QStringLiteral("1. ") + KvNoticeType::warning().name() + QStringLiteral(": Clock too fast.\n2. ")
                             + KvNoticeType::error().name() + QStringLiteral(": Pin missing.");
    EXPECT_EQ(config.noticesText(), expected);
}

TEST(KvConfigurationBase, ReloadSignalsInOrderWithLoadingSet)
{
    ToyConfiguration config;
    // Starts modified so reload is seen to clear it.
    config.setModified(true);
    QStringList events;
    QObject::connect(&config, &KvConfigurationBase::configLoading, [&] {
        events << QStringLiteral("loading:%1").arg(config.loading);
    });
    QObject::connect(&config, &KvConfigurationBase::configLoaded, [&] {
        events << QStringLiteral("loaded:%1:%2").arg(config.loading).arg(config.loadCount);
    });
    QObject::connect(&config, &KvConfigurationBase::modifiedChanged, [&] {
        events << QStringLiteral("modified:%1").arg(config.loading);
    });
    // loading is set during configLoading and configLoaded, and loadCount is 1 at configLoaded;
    // modifiedChanged comes last, with loading already cleared.
    config.reload();
    EXPECT_EQ(events, QStringList({"loading:1", "loaded:1:1", "modified:0"}));
    EXPECT_FALSE(config.isModified());
    EXPECT_FALSE(config.loading);
}

TEST(KvConfigurationBase, SetModifiedEmitsEvenWithoutChange)
{
    ToyConfiguration config;
    QSignalSpy spy(&config, &KvConfigurationBase::modifiedChanged);
    // Two calls with the same value still give two signals.
    config.setModified(false);
    config.setModified(false);
    EXPECT_EQ(spy.count(), 2);
    // isModified is also writable as a Qt property, and that write signals as well.
    EXPECT_TRUE(config.setProperty("isModified", true));
    EXPECT_TRUE(config.isModified());
    EXPECT_EQ(spy.count(), 3);
}
