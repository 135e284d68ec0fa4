/*
 * Tests KvNoticeSet, which holds notices and answers questions about them: the most severe type,
 * the distinct types, counts per type, cells and headers for a table, and plain-text and rich-text
 * summaries. The cases show that a lower code is more severe and that types are told apart by code
 * and name together. Summaries group notices by type code, leave out side effects when other
 * notices exist, and stop at a limit with a line that counts what was shown.
 */
#include "tests/notices/kvnoticetestsupport.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvnoticeset.h"

#include <QIcon>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using kvtest::makeNotice;

namespace {

// Uses each notice's index as its message, so list order can be read from the messages.
KvNotices withTypes(std::initializer_list<const KvNoticeType *> types)
{
    KvNotices notices;
    for (const KvNoticeType *type : types)
        notices.append(makeNotice(*type, QString::number(notices.size())));
    return notices;
}

} // namespace

TEST(NoticeSet, Queries)
{
    // The shared types are made after the application, so that they carry icons.
    [[maybe_unused]] const KvNoticeType &E = KvNoticeType::error(), &W = KvNoticeType::warning(), &I = KvNoticeType::info(),
                       &S = KvNoticeType::sideEffect();
    // Shares code 10 with the error type but has another name, so it is a separate type that ties
    // with error in severity.
    const KvNoticeType otherError(10, "Fault", "Faults", QIcon());
    struct Case
    {
        const char *name;
        KvNotices notices;
        int mostSevere;
        QList<int> distinct;
        int errors;
    };
    // An empty set reports a most severe type of code -1. Distinct types come in ascending code
    // order, not list order: info, error, info, warning gives 10, 20, 40. The Fault notice is not
    // counted as an error even though it has code 10.
    const Case cases[] = {
        {"empty", {}, -1, {}, 0},
        {"warning and two errors", withTypes({&W, &E, &E}), 10, {10, 20}, 2},
        {"info, error, info, warning", withTypes({&I, &E, &I, &W}), 10, {10, 20, 40}, 1},
        {"side effects only", withTypes({&S, &S}), 50, {50}, 0},
        {"another type of code 10", {makeNotice(otherError, "f"), makeNotice(W, "w")}, 10, {10, 20}, 0},
    };
    for (const Case &c : cases) {
        const KvNoticeSet set(c.notices);
        EXPECT_EQ(set.mostSevereType().code(), c.mostSevere) << c.name;
        QList<int> codes;
        for (const KvNoticeType &type : set.distinctTypes())
            codes.append(type.code());
        EXPECT_EQ(codes, c.distinct) << c.name;
        // The counts are taken for the shared error type, so they show that a type is matched by
        // more than its code.
        EXPECT_EQ(set.count(E), c.errors) << c.name;
        EXPECT_EQ(set.contains(E), c.errors > 0) << c.name;
    }

    // The first of the most severe wins, and types of one code with other names stay apart.
    KvNoticeSet set = withTypes({&W});
    // add builds a notice from its parts and appends it after the existing ones.
    set.add(otherError, std::make_shared<KvGenericLocation>("g", QStringList()), "first", {});
    set.add(E, std::make_shared<KvGenericLocation>("g", QStringList()), "second", {});
    EXPECT_EQ(set.mostSevereType().name(), "Fault");
    // Warning, Fault and Error stay three types although two of them share code 10.
    EXPECT_EQ(set.distinctTypes().size(), 3);
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(set.at(2).message(), "second");
    EXPECT_EQ(set.at(2).location()->displayName(), "g");
}

TEST(NoticeSet, TableCells)
{
    // The shared types are made after the application, so that they carry icons.
    [[maybe_unused]] const KvNoticeType &E = KvNoticeType::error(), &W = KvNoticeType::warning(), &I = KvNoticeType::info(),
                       &S = KvNoticeType::sideEffect();
    const auto log = std::make_shared<std::vector<kvtest::RecordingFixup::Applied>>();
    // Row 0 is a warning with no fix-up; row 1 is an error with one fix-up.
    KvNoticeSet set = KvNotices{makeNotice(W, "no fix", "Pin 1"),
                                makeNotice(E, "one fix", "Pin 2", {std::make_shared<kvtest::RecordingFixup>("f", log)})};
    const int user = Qt::UserRole;
    struct Case
    {
        int row;
        int column;
        int role;
        QVariant expected; // invalid: an invalid cell
    };
    // Column 0 gives the type code under the user role (warning 20, error 10) and no display text.
    // Column 1 tells whether the notice has fix-ups. Column 2 gives the message and column 3 the
    // location name under both the display and user roles. Rows or columns out of range, and roles
    // not handled such as the tooltip, give an invalid QVariant.
    const Case cases[] = {
        {0, 0, user, 20},           {1, 0, user, 10},         {0, 0, Qt::DisplayRole, {}},
        {0, 1, user, false},        {1, 1, user, true},       {0, 1, Qt::DecorationRole, {}},
        {0, 2, Qt::DisplayRole, "no fix"}, {0, 2, user, "no fix"}, {0, 2, Qt::DecorationRole, {}},
        {1, 3, Qt::DisplayRole, "Pin 2"},  {1, 3, user, "Pin 2"},  {0, 4, Qt::DisplayRole, {}},
        {0, -1, user, {}},          {2, 2, Qt::DisplayRole, {}},  {-1, 2, Qt::DisplayRole, {}},
        {0, 2, Qt::ToolTipRole, {}},
    };
    for (const Case &c : cases) {
        const QVariant cell = set.data(c.row, c.column, c.role);
        // Validity is compared first, so an invalid expected cell is never compared by value.
        EXPECT_EQ(cell.isValid(), c.expected.isValid()) << c.row << ' ' << c.column << ' ' << c.role;
        if (c.expected.isValid())
            EXPECT_EQ(cell, c.expected) << c.row << ' ' << c.column << ' ' << c.role;
    }
    // Column 0 is decorated with the type's own icon data.
    EXPECT_EQ(set.data(0, 0, Qt::DecorationRole).value<QIcon>().cacheKey(), W.icon().cacheKey());
    // Column 1 shows some icon for a row with fix-ups; only that the icon is there is checked.
    EXPECT_FALSE(set.data(1, 1, Qt::DecorationRole).value<QIcon>().isNull());
}

TEST(NoticeSet, HeaderCells)
{
    struct Case
    {
        int section;
        Qt::Orientation orientation;
        int role;
        QVariant expected;
    };
    // Only horizontal display-role headers for sections 0 to 3 exist, and section 0 is a valid
    // empty string, not an invalid value.
    const Case cases[] = {
        {0, Qt::Horizontal, Qt::DisplayRole, QString()},  {1, Qt::Horizontal, Qt::DisplayRole, "Fix"},
        {2, Qt::Horizontal, Qt::DisplayRole, "Description"}, {3, Qt::Horizontal, Qt::DisplayRole, "Location"},
        {4, Qt::Horizontal, Qt::DisplayRole, {}},         {2, Qt::Vertical, Qt::DisplayRole, {}},
        {2, Qt::Horizontal, Qt::ToolTipRole, {}},
    };
    for (const Case &c : cases) {
        const QVariant cell = KvNoticeSet::headerData(c.section, c.orientation, c.role);
        EXPECT_EQ(cell.isValid(), c.expected.isValid()) << c.section;
        // Values are compared as strings so that the empty header of section 0 matches.
        if (c.expected.isValid())
            EXPECT_EQ(cell.toString(), c.expected.toString()) << c.section;
    }
}

// Both forms of the summary: the plain text and the rich text, whose notice lines are
// "<p>icon name: message</p>" with name and message escaped.
TEST(NoticeSet, Formats)
{
    // The shared types are made after the application, so that they carry icons.
    [[maybe_unused]] const KvNoticeType &E = KvNoticeType::error(), &W = KvNoticeType::warning(), &I = KvNoticeType::info(),
                       &S = KvNoticeType::sideEffect();
    // A plain line is the name, a colon, the message, then a blank line.
    const auto text = [](const KvNoticeType &type, const QString &message) {
        return QStringLiteral("%1: %2\n\n").arg(type.name(), message);
    };
    // A rich line; the caller escapes the message before it is passed in.
    const auto html = [](const KvNoticeType &type, const QString &message) {
        return QStringLiteral("<p>%1 %2: %3</p>").arg(type.iconHtml(), type.name(), message);
    };
    struct Line
    {
        const KvNoticeType *type; // null: the limit line
        QString text;
    };
    struct Case
    {
        const char *name;
        KvNotices notices;
        int limit;
        QList<Line> lines;
    };
    // The limit counts notices across all groups, and -1 means no limit. Past the limit a closing
    // line reads "...(shown of total X displayed)", where X is the type's plural in lower case
    // when all notices share one type, and "notices" otherwise: three errors give "errors", and W,
    // A, B give "notices". Side effects are dropped next to other types but still count in the
    // total (2 of 5), and they are listed when they are alone. Messages containing %1 or markup
    // come out unchanged in text and escaped in HTML.
    const Case cases[] = {
        {"empty", {}, 3, {}},
        {"empty, no limit", {}, -1, {}},
        {"three errors over a limit of two",
         {makeNotice(E, "A"), makeNotice(E, "B"), makeNotice(E, "C")},
         2,
         {{&E, "A"}, {&E, "B"}, {nullptr, "...(2 of 3 errors displayed)"}}},
        {"two groups over the limit",
         {makeNotice(W, "W"), makeNotice(E, "A"), makeNotice(E, "B")},
         2,
         {{&E, "A"}, {&E, "B"}, {nullptr, "...(2 of 3 notices displayed)"}}},
        {"side effects skipped", {makeNotice(E, "A"), makeNotice(S, "S1"), makeNotice(S, "S2")}, -1, {{&E, "A"}}},
        {"side effects counted in the limit line",
         {makeNotice(E, "A"), makeNotice(E, "B"), makeNotice(E, "C"), makeNotice(S, "S1"), makeNotice(S, "S2")},
         2,
         {{&E, "A"}, {&E, "B"}, {nullptr, "...(2 of 5 notices displayed)"}}},
        {"side effects alone", {makeNotice(S, "S1"), makeNotice(S, "S2")}, -1, {{&S, "S1"}, {&S, "S2"}}},
        {"side effects alone over the limit",
         {makeNotice(S, "S1"), makeNotice(S, "S2")},
         1,
         {{&S, "S1"}, {nullptr, "...(1 of 2 side effects displayed)"}}},
        {"limit 0", {makeNotice(W, "W")}, 0, {{nullptr, "...(0 of 1 warnings displayed)"}}},
        {"exactly the limit", {makeNotice(E, "A"), makeNotice(W, "W")}, 2, {{&E, "A"}, {&W, "W"}}},
        {"groups by code", {makeNotice(W, "W"), makeNotice(E, "A")}, -1, {{&E, "A"}, {&W, "W"}}},
        {"placeholders kept", {makeNotice(E, "%1 and %2 left")}, -1, {{&E, "%1 and %2 left"}}},
        {"markup in a message", {makeNotice(E, "<b>bold</b> & <img src=x>")}, -1,
         {{&E, "<b>bold</b> & <img src=x>"}}},
    };
    for (const Case &c : cases) {
        QString expectedText;
        QString expectedHtml;
        for (const Line &line : c.lines) {
            if (line.type) {
                expectedText += text(*line.type, line.text);
                // Only the message is escaped here; the shared types' names contain no markup.
                expectedHtml += html(*line.type, line.text.toHtmlEscaped());
            } else {
                expectedText += line.text + "\n\n";
                // The limit line is a paragraph with no icon and no type name.
                expectedHtml += "<p>" + line.text + "</p>";
            }
        }
        const KvNoticeSet set(c.notices);
        EXPECT_EQ(set.formatNoticesText(c.limit), expectedText) << c.name;
        EXPECT_EQ(set.formatNoticesHtml(c.limit), expectedHtml) << c.name;
    }
}

TEST(NoticeSet, HtmlCarriesNoMarkupOfATypeName)
{
    // A type whose name contains markup, with a null icon.
    const KvNoticeType odd(15, "<i>Odd</i>", "Odds", QIcon());
    const QString html = KvNoticeSet(KvNotices{makeNotice(odd, "m")}).formatNoticesHtml(-1);
    // The type name is escaped in the summary; the icon HTML for a null icon is pinned by this
    // literal.
    EXPECT_EQ(html, "<p><img src='data:image/png;base64, '> &lt;i&gt;Odd&lt;/i&gt;: m</p>");
}
