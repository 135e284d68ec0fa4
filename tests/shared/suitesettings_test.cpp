/*
 * Tests the helpers that read and write the information-level setting and report an enabled early
 * access pack through an environment. FakePackDb serves packs from a plain list, looked up by
 * feature id. FakeEnv hands out shared fake settings and that pack database, and it throws from
 * packDb while packsLoaded is false, standing for a failed database load. Each case builds a fresh
 * FakeEnv, so no state carries over between cases.
 */
#include "shared/suitesettings.h"

#include "query/api/iorvaneenv.h"
#include "query/api/iorvanepackdb.h"
#include "query/api/isettings.h"
#include "query/api/orvanepack.h"
#include "query/api/queryapierror.h"
#include "tests/query/stuborvaneenv.h"
#include "tests/shared/envwrappermocks.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <QPair>

#include <stdexcept>

using namespace tessaly::zel::shared_toolkit;
using namespace tessaly::zel::zelqueryapi;

namespace {

using sharedtest::FakeSettings;

class FakePackDb : public IOrvanePackDb
{
public:
    // A linear search returning the first pack whose feature id matches exactly, case included, or
    // an empty pointer; "EAP-RADIO" below is therefore not found.
    std::shared_ptr<OrvanePack> findPackByFeatureId(const QString &featureId) const override
    {
        for (const auto &pack : stored) {
            if (pack->featureId() == featureId)
                return pack;
        }
        return {};
    }
    std::shared_ptr<OrvanePack> findPackByGuid(const QString &) const override { return {}; }
    const QList<std::shared_ptr<OrvanePack>> &packs() const override { return stored; }
    QList<DocumentationLink> documentation() const override { return {}; }
    int packCount() const override { return int(stored.size()); }
    QStringList disabledEarlyAccessGuids() const override { return {}; }
    QString disabledEarlyAccessPath(const QString &) const override { return {}; }
    QString disabledEarlyAccessGuidForPath(const QString &) const override { return {}; }
    QString disabledEarlyAccessFeatureIdForPath(const QString &) const override { return {}; }
    QString disabledEarlyAccessTitle(const QString &) const override { return {}; }
    QString disabledEarlyAccessTitleForFeatureId(const QString &) const override { return {}; }
    QList<std::shared_ptr<OrvanePack>> stored;
};

class FakeEnv : public querytest::StubOrvaneEnv
{
public:
    // Throws instead of returning null, so the tests can check that the helpers let a failed load
    // propagate.
    std::shared_ptr<IOrvanePackDb> packDb() override
    {
        if (!packsLoaded)
            throw std::runtime_error("The Orvane Packs database was not loaded successfully");
        return packs;
    }
    std::shared_ptr<ISettings> settings() override { return store; }
    std::shared_ptr<FakeSettings> store = std::make_shared<FakeSettings>();
    std::shared_ptr<FakePackDb> packs = std::make_shared<FakePackDb>();
    bool packsLoaded = true;
};

} // namespace

// Level names match regardless of case but are not trimmed: " low", an unknown word, an empty
// string, a missing value and the integer 2 all read as medium (1).
TEST(SuiteSettings, ReadsTheInformationLevelThroughTheEnvironment)
{
    struct Case
    {
        QVariant stored;
        int level;
    };
    const Case cases[] = {
        {"low", 0},   {"Medium", 1}, {"HIGH", 2},     {"high", 2},      {"", 1},
        {" low", 1},  {"loud", 1},   {QVariant(), 1}, {QVariant(2), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        FakeEnv env;
        if (c.stored.isValid())
            env.store->values.insert(SettingInformationLevel, c.stored);
        EXPECT_EQ(informationLevelText(env), c.level);
    }
}

TEST(SuiteSettings, WritesTheInformationLevelThroughTheEnvironment)
{
    // Each call writes the setting exactly once; any level other than 0 or 2, such as 7 or -1, is
    // written as "medium" and reads back as 1.
    const QPair<int, const char *> cases[] = {{0, "low"}, {1, "medium"}, {2, "high"}, {7, "medium"}, {-1, "medium"}};
    for (const auto &c : cases) {
        FakeEnv env;
        setInformationLevel(env, c.first);
        ASSERT_EQ(env.store->writes.size(), 1) << c.first;
        EXPECT_EQ(env.store->writes.first().first, SettingInformationLevel);
        EXPECT_EQ(env.store->writes.first().second.toString(), QString(c.second));
        EXPECT_EQ(informationLevelText(env), c.first == 0 || c.first == 2 ? c.first : 1);
    }
}

TEST(SuiteSettings, ReportsTheEnabledEarlyAccessPack)
{
    struct Case
    {
        QVariant enabled;
        std::optional<int> severity;
        QString text;
        bool active;
    };
    // A missing or blank id gives no notice. The stored id is trimmed before the case-sensitive
    // lookup: a found pack gives a severity-2 notice tagged with lifetime "reset", so a status
    // label can withdraw it later, while a missing pack gives a severity-4 notice naming the
    // trimmed id and counts as inactive.
    const Case cases[] = {
        {QVariant(), std::nullopt, {}, false},
        {"   ", std::nullopt, {}, false},
        {"eap-radio", 2, "Radio Preview is enabled<lifetime>reset</lifetime>", true},
        {" eap-radio ", 2, "Radio Preview is enabled<lifetime>reset</lifetime>", true},
        {"EAP-RADIO", 4, "Early Access Pack EAP-RADIO is enabled but not found on disk", false},
        {" gone ", 4, "Early Access Pack gone is enabled but not found on disk", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.enabled.toString().toStdString());
        FakeEnv env;
        env.packs->stored.append(std::make_shared<OrvanePack>("guid-1", "eap-radio", "Radio Preview"));
        if (c.enabled.isValid())
            env.store->values.insert(SettingEnabledEap, c.enabled);
        const std::optional<QueryAPIError> notice = earlyAccessPackNotice(&env);
        ASSERT_EQ(notice.has_value(), c.severity.has_value());
        if (notice) {
            EXPECT_EQ(notice->severity(), *c.severity);
            EXPECT_EQ(notice->message(), c.text);
        }
        EXPECT_EQ(isEarlyAccessPackActive(&env), c.active);
    }
}

TEST(SuiteSettings, EarlyAccessChecksNeedSettingsAndLoadedPacks)
{
    // A null environment or missing settings yields no notice and an inactive pack.
    EXPECT_FALSE(earlyAccessPackNotice(nullptr).has_value());
    EXPECT_FALSE(isEarlyAccessPackActive(nullptr));

    FakeEnv noSettings;
    noSettings.store.reset();
    EXPECT_FALSE(earlyAccessPackNotice(&noSettings).has_value());
    EXPECT_FALSE(isEarlyAccessPackActive(&noSettings));

    FakeEnv unloaded;
    unloaded.packsLoaded = false;
    // With no enabled id stored, the unloaded database is never asked for, so no exception occurs;
    // once an id is set, both helpers let the load error through.
    EXPECT_FALSE(earlyAccessPackNotice(&unloaded).has_value());
    unloaded.store->values.insert(SettingEnabledEap, "eap-radio");
    EXPECT_THROW(earlyAccessPackNotice(&unloaded), std::runtime_error);
    EXPECT_THROW(isEarlyAccessPackActive(&unloaded), std::runtime_error);
}
