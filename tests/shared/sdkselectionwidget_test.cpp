#include "shared/widgets/sdkselectionwidget.h"

#include "tests/shared/manifestfixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

using namespace tessaly::zel::shared_toolkit;
using namespace tessaly::zel::zelqueryapi;

namespace {

struct SdkForm
{
    SdkSelectionWidget widget;
    QComboBox *groups = widget.findChild<QComboBox *>(QStringLiteral("sdkGroupComboBox"));
    QComboBox *versions = widget.findChild<QComboBox *>(QStringLiteral("sdkItemComboBox"));
    QSignalSpy spy{&widget, &SdkSelectionWidget::sdkSelectionChanged};

    /// The item of the last signal.
    std::shared_ptr<const SdkItem> lastItem() const
    {
        return spy.isEmpty() ? nullptr : spy.last().at(0).value<std::shared_ptr<const SdkItem>>();
    }
};

QStringList texts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

std::optional<SdkIdentity> identity(const QString &id, const Version &version)
{
    return SdkIdentity(id, version);
}

} // namespace

TEST(SdkSelectionWidget, FixtureHasTheSdks)
{
    const auto groups = sharedtest::fixtureSdkGroups();
    ASSERT_GE(groups.size(), 2);
    EXPECT_EQ(groups[0]->id(), "sdk-alpha");
    EXPECT_EQ(groups[1]->id(), "sdk-beta");
}

TEST(SdkSelectionWidget, ModeZeroListsEverySdkAndSelectsTheIdentity)
{
    SdkForm form;
    ASSERT_NE(form.groups, nullptr);
    ASSERT_NE(form.versions, nullptr);
    const auto groups = sharedtest::fixtureSdkGroups();
    form.widget.setSdkGroups(identity("sdk-alpha", Version(1, 0, 0)), groups, 0);

    QStringList expected{"None"};
    for (const auto &group : groups)
        expected << group->name();
    EXPECT_EQ(texts(form.groups), expected);
    EXPECT_EQ(form.groups->currentText(), "Alpha SDK");
    EXPECT_EQ(texts(form.versions), QStringList({"2.1.0", "1.0.0"}));
    EXPECT_EQ(form.versions->currentText(), "1.0.0");
    EXPECT_EQ(form.versions->currentData().value<std::shared_ptr<const SdkItem>>()->version(), Version(1, 0, 0));
    EXPECT_TRUE(form.groups->isEnabled());
    EXPECT_TRUE(form.versions->isEnabled());
    EXPECT_TRUE(form.spy.isEmpty());
    EXPECT_EQ(form.widget.selectionMode(), 0);
}

TEST(SdkSelectionWidget, EmptyIdentityOrDatabaseLeavesNoneCurrent)
{
    struct Case
    {
        const char *name;
        bool withGroups;
        bool groupsEnabled;
    };
    const Case cases[] = {{"empty identity", true, true}, {"empty database", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SdkForm form;
        const auto groups = c.withGroups ? sharedtest::fixtureSdkGroups() : QList<std::shared_ptr<const SdkGroup>>();
        form.widget.setSdkGroups(std::nullopt, groups, 0);
        EXPECT_EQ(form.groups->currentIndex(), 0);
        EXPECT_EQ(form.groups->currentText(), "None");
        EXPECT_EQ(form.groups->count(), groups.size() + 1);
        EXPECT_EQ(form.groups->isEnabled(), c.groupsEnabled);
        EXPECT_EQ(form.versions->count(), 0);
        EXPECT_FALSE(form.versions->isEnabled());
        EXPECT_TRUE(form.spy.isEmpty());
    }
}

TEST(SdkSelectionWidget, ModeOneWithAnSdkNotInTheManifest)
{
    SdkForm form;
    form.widget.setSdkGroups(identity("sdk-gone", Version(4, 2)), sharedtest::fixtureSdkGroups(), 1);
    EXPECT_EQ(texts(form.groups), QStringList({"sdk-gone (SDK not in the manifest)"}));
    EXPECT_EQ(form.groups->currentIndex(), 0);
    EXPECT_FALSE(form.groups->isEnabled());
    EXPECT_EQ(form.groups->currentData().value<std::optional<SdkIdentity>>(), identity("sdk-gone", Version(4, 2)));
    EXPECT_EQ(texts(form.versions),
              QStringList({"None (select to remove SDK)", "4.2 (SDK Version not in the manifest)"}));
    EXPECT_EQ(form.versions->currentIndex(), 1);
    EXPECT_TRUE(form.versions->isEnabled());
    EXPECT_TRUE(form.spy.isEmpty());
}

TEST(SdkSelectionWidget, ModeOneVersionNotInTheManifestGoesAtTheFirstRealChoice)
{
    SdkForm form;
    form.widget.setSdkGroups(identity("sdk-alpha", Version(9, 9, 9)), sharedtest::fixtureSdkGroups(), 1);
    EXPECT_EQ(texts(form.groups), QStringList({"Alpha SDK"}));
    EXPECT_FALSE(form.groups->isEnabled());
    EXPECT_EQ(texts(form.versions), QStringList({"None (select to remove SDK)", "2.1.0", "1.0.0",
                                                 "9.9.9 (SDK Version not in the manifest)"}));
    EXPECT_EQ(form.versions->currentIndex(), 3);

    // The removal entry emits null and keeps the entry.
    form.versions->setCurrentIndex(0);
    ASSERT_EQ(form.spy.size(), 1);
    EXPECT_EQ(form.lastItem(), nullptr);
    EXPECT_EQ(form.versions->count(), 4);

    // A real version emits its item and removes the entry, without a further signal.
    form.versions->setCurrentIndex(2);
    ASSERT_EQ(form.spy.size(), 2);
    ASSERT_NE(form.lastItem(), nullptr);
    EXPECT_EQ(form.lastItem()->version(), Version(1, 0, 0));
    EXPECT_EQ(texts(form.versions), QStringList({"None (select to remove SDK)", "2.1.0", "1.0.0"}));
    EXPECT_EQ(form.versions->currentIndex(), 2);
}

TEST(SdkSelectionWidget, ModeOneWithAListedVersionAddsNoEntry)
{
    SdkForm form;
    form.widget.setSdkGroups(identity("sdk-beta", Version(3, 0, 0, 4)), sharedtest::fixtureSdkGroups(), 1);
    EXPECT_EQ(texts(form.versions), QStringList({"None (select to remove SDK)", "3.0.0.4"}));
    EXPECT_EQ(form.versions->currentIndex(), 1);
}

TEST(SdkSelectionWidget, OtherModesListNothing)
{
    SdkForm form;
    form.widget.setSdkGroups(identity("sdk-alpha", Version(1, 0, 0)), sharedtest::fixtureSdkGroups(), 2);
    EXPECT_EQ(form.groups->count(), 0);
    EXPECT_EQ(form.versions->count(), 0);
    EXPECT_FALSE(form.groups->isEnabled());
    EXPECT_FALSE(form.versions->isEnabled());
}

TEST(SdkSelectionWidget, ChoosingAnSdkEmitsItsFirstVersion)
{
    SdkForm form;
    const auto groups = sharedtest::fixtureSdkGroups();
    form.widget.setSdkGroups(std::nullopt, groups, 0);

    form.groups->setCurrentIndex(2); // Beta
    ASSERT_EQ(form.spy.size(), 1);
    ASSERT_NE(form.lastItem(), nullptr);
    EXPECT_EQ(form.lastItem()->version(), Version(3, 0, 0, 4));
    EXPECT_EQ(texts(form.versions), QStringList({"3.0.0.4"}));

    form.groups->setCurrentIndex(1); // Alpha: its greatest version first
    ASSERT_EQ(form.spy.size(), 2);
    EXPECT_EQ(form.lastItem()->version(), Version(2, 1, 0));

    form.groups->setCurrentIndex(0); // None
    ASSERT_EQ(form.spy.size(), 3);
    EXPECT_EQ(form.lastItem(), nullptr);
    EXPECT_EQ(form.versions->count(), 0);
}

TEST(SdkSelectionWidget, AnSdkWithoutVersionsEmitsNull)
{
    auto empty = std::make_shared<const SdkGroup>("sdk-none", "No versions", "", QList<std::shared_ptr<const SdkItem>>());
    SdkForm form;
    form.widget.setSdkGroups(std::nullopt, {empty}, 0);
    form.groups->setCurrentIndex(1);
    ASSERT_EQ(form.spy.size(), 1);
    EXPECT_EQ(form.lastItem(), nullptr);
    EXPECT_EQ(form.versions->count(), 0);
}

TEST(SdkSelectionWidget, IdentityVariantsCompareAsIdentities)
{
    const QVariant a = QVariant::fromValue(identity("x", Version(1, 0)));
    EXPECT_EQ(a, QVariant::fromValue(identity("x", Version(1, 0, 0))));
    EXPECT_NE(a, QVariant::fromValue(identity("x", Version(1, 1))));
    EXPECT_NE(a, QVariant::fromValue(std::optional<SdkIdentity>()));
    EXPECT_EQ(QVariant::fromValue(std::optional<SdkIdentity>()), QVariant::fromValue(std::optional<SdkIdentity>()));
}
