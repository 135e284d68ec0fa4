/*
 * Checks how back-end notices become KvNotice values. The root-cause flag and the severity choose
 * the type code, the owner path is cut down to device, location, sub-location and parameter, and
 * fixups take part in equality. It also covers demoting errors to tasks and the plain-text
 * summaries from KvNoticeSet and formatCodeGenFailure.
 */
#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvdesignfilefixup.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/notices/kvnoticeset.h"

#include <gtest/gtest.h>

namespace rpc = velden::config_hw::rpcapi;
using namespace velden::config_toolkit;

namespace {

// The default owner path is {"d", "dev0", "loc"}. The severity is cast straight to the enum, so
// values outside its range can be tried.
rpc::Notice backendNotice(bool rootCause, int severity, std::vector<std::string> path = {"d", "dev0", "loc"},
                          const std::string &message = "m")
{
    rpc::Notice n;
    n.__set_ownerPath(std::move(path));
    n.__set_ownerPathDisplay("shown");
    n.__set_isRootCause(rootCause);
    n.__set_severity(static_cast<rpc::NoticeSeverity::type>(severity));
    n.__set_message(message);
    return n;
}

// A notice at an empty location with no fixups, used by the text tests.
KvNotice make(const KvNoticeType &type, const QString &message)
{
    return KvNotice(type, std::make_shared<KvLocationInfoLocation>(), message, {});
}

} // namespace

TEST(Notice, FromTheBackEnd)
{
    struct Case
    {
        bool rootCause;
        int severity;
        int code;
    };
    // A notice that is not a root cause gives 50 (tested with severity 0). A root cause gives 20
    // for severity 1 and 40 for severity 2, while 0, 3 and -5 all give 10.
    const std::vector<Case> cases = {{false, 0, 50}, {true, 1, 20}, {true, 2, 40},
                                     {true, 0, 10},  {true, 3, 10}, {true, -5, 10}};
    for (const Case &c : cases) {
        const KvNotice notice = noticeFromRpc(backendNotice(c.rootCause, c.severity), {});
        EXPECT_EQ(notice.type().code(), c.code) << c.rootCause << " " << c.severity;
    }

    struct PathCase
    {
        std::vector<std::string> ownerPath;
        QStringList path;
    };
    // The first owner-path entry is dropped and the next four fill device, location, sub-location
    // and parameter. Missing entries become empty strings and entries beyond the fifth are
    // ignored, so an empty path gives four empty entries.
    const std::vector<PathCase> paths = {
        {{}, {QString(), QString(), QString(), QString()}},
        {{"root", "dev0"}, {QStringLiteral("dev0"), QString(), QString(), QString()}},
        {{"root", "dev0", "uart[0]", "sub", "baud", "extra"},
         {QStringLiteral("dev0"), QStringLiteral("uart[0]"), QStringLiteral("sub"), QStringLiteral("baud")}},
    };
    for (const PathCase &c : paths) {
        const KvNotice notice = noticeFromRpc(backendNotice(true, 0, c.ownerPath, "Ü text"), {});
        EXPECT_EQ(notice.location()->path(), c.path);
        EXPECT_EQ(notice.location()->displayName(), QStringLiteral("shown"));
        EXPECT_EQ(notice.message(), QStringLiteral("Ü text"));
    }
}

TEST(Notice, EqualityAndDemotion)
{
    rpc::Fixit a;
    a.__set_description("fix");
    a.__set_armId("arm 1");
    rpc::Fixit b = a;
    b.__set_armId("arm 2");
    rpc::Fixit other = a;
    other.__set_paramValue("1");

    const auto fixupA = std::make_shared<KvDesignFileFixup>(nullptr, a);
    const auto fixupB = std::make_shared<KvDesignFileFixup>(nullptr, b);
    const auto fixupOther = std::make_shared<KvDesignFileFixup>(nullptr, other);
    // Fixups that differ only in arm id are equal, but a differing parameter value makes them
    // unequal.
    EXPECT_TRUE(*fixupA == *fixupB); // the arm id takes no part
    EXPECT_FALSE(*fixupA == *fixupOther);

    const rpc::Notice source = backendNotice(true, 0);
    // Notice equality compares the fixup lists by content and length, so one fixup listed twice
    // differs from the same fixup listed once; another device in the owner path also makes notices
    // unequal.
    EXPECT_EQ(noticeFromRpc(source, {fixupA}), noticeFromRpc(source, {fixupB}));
    EXPECT_NE(noticeFromRpc(source, {fixupA}), noticeFromRpc(source, {fixupOther}));
    EXPECT_NE(noticeFromRpc(source, {fixupA}), noticeFromRpc(source, {fixupA, fixupA}));
    EXPECT_NE(noticeFromRpc(source, {}), noticeFromRpc(backendNotice(true, 0, {"d", "dev1", "loc"}), {}));

    KvNotice error = noticeFromRpc(source, {});
    // Demoting a root-cause notice of severity 0 gives it the task type, in both code and name. A
    // warning stays a warning.
    error.demoteErrorToTask();
    EXPECT_EQ(error.type().code(), KvNoticeType::task().code());
    EXPECT_EQ(error.type().name(), KvNoticeType::task().name());
    KvNotice warning = noticeFromRpc(backendNotice(true, 1), {});
    warning.demoteErrorToTask();
    EXPECT_EQ(warning.type().code(), KvNoticeType::warning().code());

    rpc::Fixit unnamed;
    // A fixit without a description reports a fixed placeholder text.
    EXPECT_EQ(KvDesignFileFixup(nullptr, unnamed).description(), QStringLiteral("[No Description Provided]"));
}

TEST(Notice, PlainTextSummary)
{
    const KvNoticeType &e = KvNoticeType::error();
    const KvNoticeType &w = KvNoticeType::warning();
    const KvNoticeType &s = KvNoticeType::sideEffect();
    struct Case
    {
        const char *name;
        KvNotices notices;
        int limit;
        QString text;
    };
    // Each shown notice becomes "Type: message" and a blank line; errors come before the warning
    // given first. When the limit cuts the list, a "...(shown of total X displayed)" line follows.
    // X names the type when all notices share it and is "notices" otherwise. Side effects are left
    // out entirely, -1 shows everything, and a "%1" in a message stays as it is.
    const std::vector<Case> cases = {
        {"empty", {}, 3, QString()},
        {"over the limit", {make(e, "A"), make(e, "B"), make(e, "C")}, 2,
         QStringLiteral("Error: A\n\nError: B\n\n...(2 of 3 errors displayed)\n\n")},
        {"several groups", {make(w, "W"), make(e, "A"), make(e, "B")}, 2,
         QStringLiteral("Error: A\n\nError: B\n\n...(2 of 3 notices displayed)\n\n")},
        {"side effects left out", {make(e, "A"), make(s, "S1"), make(s, "S2")}, -1, QStringLiteral("Error: A\n\n")},
        {"exactly the limit", {make(e, "A"), make(w, "W")}, 2, QStringLiteral("Error: A\n\nWarning: W\n\n")},
        {"limit 0", {make(w, "W")}, 0, QStringLiteral("...(0 of 1 warnings displayed)\n\n")},
        {"placeholder in a message", {make(e, "%1 left")}, -1, QStringLiteral("Error: %1 left\n\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KvNoticeSet(c.notices).formatNoticesText(c.limit), c.text) << c.name;
}

TEST(Notice, CodeGenerationFailureText)
{
    const KvNoticeType &e = KvNoticeType::error();
    const KvNoticeType &w = KvNoticeType::warning();
    // Without any error the text is empty. Otherwise only the errors are listed, followed by the
    // pointer to the Notice List.
    EXPECT_EQ(formatCodeGenFailure({make(w, "W")}), QString());
    EXPECT_EQ(formatCodeGenFailure({make(w, "W"), make(e, "A")}),
              QStringLiteral("Error: A\n\nSee the 'Notice List' for a detailed list."));
}
