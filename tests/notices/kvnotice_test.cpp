/*
 * Checks how noticeFromRpc turns a back-end rpc::Notice into a KvNotice: the type chosen from the
 * root-cause flag and severity, the location built from the owner path, and the message and
 * fix-ups carried over. Further tests pin KvNotice equality, the demotion of an error to a task,
 * and that a notice and a notice list can be held in a QVariant under their registered meta-type
 * names. The helper backendNotice fills every field the conversion reads, so each case varies only
 * the flag, the severity or the path.
 */
#include "rpc/gen/configurator_types.h"
#include "tests/notices/kvnoticetestsupport.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvnotice.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace rpc = velden::config_hw::rpcapi;
using namespace velden::config_toolkit;
using kvtest::RecordingFixup;

namespace {

// Fixes the display name and the message so cases differ only in root cause, severity and path;
// the int is cast straight to the enum so that an out-of-range severity such as -5 reaches the
// conversion.
rpc::Notice backendNotice(bool rootCause, int severity, std::vector<std::string> path)
{
    rpc::Notice notice;
    notice.__set_ownerPath(std::move(path));
    notice.__set_ownerPathDisplay("PSoC (dev0) / Pin 2");
    notice.__set_isRootCause(rootCause);
    notice.__set_severity(static_cast<rpc::NoticeSeverity::type>(severity));
    notice.__set_message("'Net label' of 'P0.2' is <b>required</b>");
    return notice;
}

} // namespace

TEST(Notice, TypeFromRootCauseAndSeverity)
{
    struct Case
    {
        bool rootCause;
        int severity;
        const KvNoticeType &type;
    };
    // The table gives the mapping: a notice that is not a root cause is a side effect whatever its
    // severity, while a root cause maps severity 1 to warning, 2 to info, and 0, 3 and the
    // out-of-range -5 to error.
    const Case cases[] = {{false, 0, KvNoticeType::sideEffect()}, {false, 1, KvNoticeType::sideEffect()},
                          {true, 1, KvNoticeType::warning()},     {true, 2, KvNoticeType::info()},
                          {true, 0, KvNoticeType::error()},       {true, 3, KvNoticeType::error()},
                          {true, -5, KvNoticeType::error()}};
    for (const Case &c : cases) {
        // An empty fix-up list is passed because only the type is checked here.
        const KvNotice notice = noticeFromRpc(backendNotice(c.rootCause, c.severity, {"root", "dev0"}), {});
        // The streamed flag and severity identify the failing case.
        EXPECT_EQ(notice.type(), c.type) << c.rootCause << ' ' << c.severity;
        // Plural name and icon HTML are checked on their own because notice equality ignores them
        // (see the Equality test), so the converted type must match the shared type in every
        // field.
        EXPECT_EQ(notice.type().pluralName(), c.type.pluralName());
        EXPECT_EQ(notice.type().iconHtml(), c.type.iconHtml());
    }
}

TEST(Notice, LocationFromTheOwnerPath)
{
    struct Case
    {
        std::vector<std::string> ownerPath;
        QStringList path;
    };
    // The path always gets four slots: the leading "root" is dropped, missing levels become empty
    // strings and levels past the fourth are cut off. For example, seven elements keep the four
    // after "root", and an empty path gives four empty strings.
    const Case cases[] = {
        {{}, {"", "", "", ""}},
        {{"root", "dev0"}, {"dev0", "", "", ""}},
        {{"root", "dev0", "port[0].pin[2]", "gpio", "label"}, {"dev0", "port[0].pin[2]", "gpio", "label"}},
        {{"root", "dev0", "port[0].pin[2]", "gpio", "label", "more", "and more"},
         {"dev0", "port[0].pin[2]", "gpio", "label"}},
        {{"root", "d\xC3\xA9v"}, {QString::fromUtf8("d\xC3\xA9v"), "", "", ""}},
    };
    // The log only gives the fix-up somewhere to write; nothing is applied in this test.
    const auto log = std::make_shared<std::vector<RecordingFixup::Applied>>();
    const KvNoticeFixupList fixups = {std::make_shared<RecordingFixup>("one", log)};
    for (const Case &c : cases) {
        const KvNotice notice = noticeFromRpc(backendNotice(true, 0, c.ownerPath), fixups);
        // ASSERT ends the case when the location is of another class, before path() is read from
        // it.
        ASSERT_NE(dynamic_cast<const KvLocationInfoLocation *>(notice.location().get()), nullptr);
        EXPECT_EQ(notice.location()->path(), c.path);
        // The display name is taken from ownerPathDisplay unchanged, whatever the path is.
        EXPECT_EQ(notice.location()->displayName(), "PSoC (dev0) / Pin 2");
        EXPECT_EQ(notice.message(), "'Net label' of 'P0.2' is <b>required</b>");
        // The fix-up list passed to noticeFromRpc is kept as given.
        EXPECT_EQ(notice.fixups(), fixups);
    }
}

TEST(Notice, Equality)
{
    const auto log = std::make_shared<std::vector<RecordingFixup::Applied>>();
    const auto fixA = std::make_shared<RecordingFixup>("A", log);
    const auto fixA2 = std::make_shared<RecordingFixup>("A", log);
    const auto fixB = std::make_shared<RecordingFixup>("B", log);
    // Has the error's code 10 and name but another plural name and a null icon.
    const KvNoticeType otherLook(10, "Error", "Many errors", QIcon());
    // Every case is compared with this base: the error type, message "m", display name "shown" and
    // one fix-up "A".
    const KvNotice base = kvtest::makeNotice(KvNoticeType::error(), "m", "shown", {fixA});

    struct Case
    {
        const char *name;
        KvNotice other;
        bool equal;
    };
    // Fix-ups compare by value, so a second object named "A" matches. A type's plural name and
    // icon are ignored. Type, message, fix-up names, fix-up count and the concrete location class
    // all make notices unequal.
    const Case cases[] = {
        {"same values", kvtest::makeNotice(KvNoticeType::error(), "m", "shown", {fixA2}), true},
        {"plural name and icon differ", kvtest::makeNotice(otherLook, "m", "shown", {fixA}), true},
        {"other type", kvtest::makeNotice(KvNoticeType::task(), "m", "shown", {fixA}), false},
        {"other message", kvtest::makeNotice(KvNoticeType::error(), "M", "shown", {fixA}), false},
        {"unequal fix-up", kvtest::makeNotice(KvNoticeType::error(), "m", "shown", {fixB}), false},
        {"more fix-ups", kvtest::makeNotice(KvNoticeType::error(), "m", "shown", {fixA, fixA}), false},
        {"other location class",
         KvNotice(KvNoticeType::error(), std::make_shared<KvGenericLocation>("shown", QStringList{"dev0", "", "", ""}),
                  "m", {fixA}),
         false},
    };
    for (const Case &c : cases) {
        // Both operators are checked so that == and != cannot disagree.
        EXPECT_EQ(base == c.other, c.equal) << c.name;
        EXPECT_EQ(base != c.other, !c.equal) << c.name;
    }
}

TEST(Notice, DemotesOnlyErrors)
{
    KvNotice error = kvtest::makeNotice(KvNoticeType::error(), "e");
    // After demotion the notice has the task type in every field, code 30 included.
    error.demoteErrorToTask();
    EXPECT_EQ(error.type().code(), 30);
    EXPECT_EQ(error.type().name(), KvNoticeType::task().name());
    EXPECT_EQ(error.type().pluralName(), KvNoticeType::task().pluralName());
    EXPECT_EQ(error.type().iconHtml(), KvNoticeType::task().iconHtml());
    // Icons are compared by cache key, which shows they are the same icon data.
    EXPECT_EQ(error.type().icon().cacheKey(), KvNoticeType::task().icon().cacheKey());

    KvNotice warning = kvtest::makeNotice(KvNoticeType::warning(), "w");
    // A notice that is not an error is left as it is.
    warning.demoteErrorToTask();
    EXPECT_EQ(warning.type(), KvNoticeType::warning());
}

TEST(Notice, TravelsInVariants)
{
    const KvNotices notices = {kvtest::makeNotice(KvNoticeType::info(), "i", "here")};
    // fromValue needs KvNotice registered as a meta-type, and the name check pins the qualified
    // name it is registered under.
    const QVariant one = QVariant::fromValue(notices.first());
    EXPECT_STREQ(one.metaType().name(), "velden::config_toolkit::KvNotice");
    ASSERT_EQ(one.metaType(), QMetaType::fromType<KvNotice>());
    EXPECT_EQ(*static_cast<const KvNotice *>(one.constData()), notices.first());
    // Two QVariants are compared through QMetaType, which compares contents only when the type's
    // operator== is known to it.
    EXPECT_EQ(one, QVariant::fromValue(notices.first()));
    const QVariant list = QVariant::fromValue(notices);
    EXPECT_STREQ(list.metaType().name(), "QList<velden::config_toolkit::KvNotice>");
    EXPECT_EQ(list, QVariant::fromValue(notices));
    // The location class must also be findable by its qualified name in the meta-type system.
    EXPECT_TRUE(QMetaType::fromName("velden::config_toolkit::KvLocationInfoLocation").isValid());
}
