#include "query/api/settingentry.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

TEST(SettingEntry, DefaultRow)
{
    const SettingEntry row;
    EXPECT_EQ(row.id(), 17);
    EXPECT_EQ(row.type(), 0);
    EXPECT_TRUE(row.value().isNull());
    EXPECT_TRUE(row.key().isEmpty());
    EXPECT_FALSE(row.readOnly());
    EXPECT_FALSE(row.flag());
    EXPECT_EQ(row.valueSource(), SettingValueSource());
}

TEST(SettingEntry, FullConstructorStartsAtTheDefault)
{
    const SettingEntry row(3, 1, "Local storage", "lcs_path", false, "note", "Where content lives", {"a", "b"},
                           "/default", {"FIRST", "SECOND"});
    EXPECT_EQ(row.id(), 3);
    EXPECT_EQ(row.type(), 1);
    EXPECT_EQ(row.displayName(), "Local storage");
    EXPECT_EQ(row.key(), "lcs_path");
    EXPECT_EQ(row.note(), "note");
    EXPECT_EQ(row.description(), "Where content lives");
    EXPECT_EQ(row.suggestedValues(), (QStringList{"a", "b"}));
    EXPECT_EQ(row.defaultValue(), "/default");
    EXPECT_EQ(row.environmentVariables(), (QStringList{"FIRST", "SECOND"}));
    EXPECT_EQ(row.value(), QVariant("/default"));
    EXPECT_FALSE(row.readOnly());

    const SettingEntry shortForm(5, 2, "Url", "manifestdb_system_url", "d", "x");
    EXPECT_EQ(shortForm.value(), QVariant("x"));
    const SettingEntry valueForm("Name", 4, true);
    EXPECT_EQ(valueForm.id(), 17);
    EXPECT_TRUE(valueForm.readOnly());
}

TEST(SettingEntry, ReadOnlyRowsChangeOnlyWhenForced)
{
    SettingEntry row(1, 0, "Mode", "proxy_mode", false, {}, {}, {}, "direct", {});
    EXPECT_TRUE(row.setValue("manual", false));
    row.setReadOnly();
    EXPECT_FALSE(row.setValue("auto", false));
    EXPECT_EQ(row.value(), QVariant("manual"));
    // The source is stored even when the value is refused.
    const SettingValueSource fromEnvironment{SettingValueSource::Environment, "PROXY"};
    EXPECT_FALSE(row.setValueFrom("auto", fromEnvironment, false));
    EXPECT_EQ(row.valueSource(), fromEnvironment);
    EXPECT_EQ(row.value(), QVariant("manual"));
    EXPECT_TRUE(row.setValueFrom("auto", {}, true));
    EXPECT_EQ(row.value(), QVariant("auto"));
    EXPECT_TRUE(row.readOnly());
}
