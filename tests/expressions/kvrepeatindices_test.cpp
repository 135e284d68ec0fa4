/*
 * Tests `expandIdxKeys`, which replaces `$idx` and `$idx{key}` in a text with repeat indices taken
 * from a list, a single int or a `KvRepeatIndices` level stack. It also tests the stack's push,
 * pop, lookup and current rules. `DevelopmentMessages` captures debug messages of the category
 * `"development"` so each row can check whether an illegal key was logged. Bare `$idx` takes the
 * current index, `$idx{n}` counts positions from it, and a named key picks a level. A key that
 * cannot be resolved stays in the text and is logged once.
 */
#include "toolkit/expressions/kvrepeatindices.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velden::config_toolkit::expressions;

namespace {

// Collects the debug messages of the category "development" while it lives.
class DevelopmentMessages
{
public:
    // Clears the shared list, turns on debug output for the category, and installs a handler that
    // keeps only that category's texts. The previous handler is saved so the destructor can put it
    // back.
    DevelopmentMessages()
    {
        messages().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (context.category && QLatin1String(context.category) == QLatin1String("development"))
                messages().append(text);
        });
    }
    // Restores the handler and the default filter rules, in reverse order of the constructor.
    ~DevelopmentMessages()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    DevelopmentMessages(const DevelopmentMessages &) = delete;
    DevelopmentMessages &operator=(const DevelopmentMessages &) = delete;

    // A function-local static, because the handler lambda has no captures and can reach only
    // static storage.
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

struct ExpansionRow
{
    const char *text;
    const char *result;
    bool logged;
};

// `Indices` is any argument `expandIdxKeys` accepts; the tests pass `QList<int>`,
// `std::vector<int>`, `int` and `KvRepeatIndices`.
template <typename Indices>
void checkExpansions(const Indices &indices, const std::vector<ExpansionRow> &rows)
{
    const DevelopmentMessages log;
    for (const ExpansionRow &row : rows) {
        // Cleared per row so the message count belongs to that row alone.
        DevelopmentMessages::messages().clear();
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(expandIdxKeys(text, indices).toStdString(), row.result) << "text: " << row.text;
        EXPECT_EQ(DevelopmentMessages::messages().size(), row.logged ? 1 : 0) << "text: " << row.text;
        // Guarded so `first()` is never called on an empty list after a failed count check.
        if (row.logged && !DevelopmentMessages::messages().isEmpty())
            EXPECT_TRUE(DevelopmentMessages::messages().first().startsWith(QStringLiteral("Illegal $idx{key} key.")));
    }
}

// With `{5, 7}`, bare `$idx` gives 5 and `$idx{1}` gives 7. `{2}`, `{-1}` and `{}` stay as written
// and are logged. An unclosed `"{"` is not a key, so `"$idx{"` gives `"5{"`, and `"$id"` alone is
// never replaced.
TEST(KvRepeatIndices, ListForms)
{
    const std::vector<ExpansionRow> rows = {
        {"a$idx", "a5", false},
        {"x$idx{1}y", "x7y", false},
        {"$idx{0}", "5", false},
        {"$idx{2}", "$idx{2}", true},
        {"$idx{-1}", "$idx{-1}", true},
        {"$idx{", "5{", false},
        {"$idx{}", "$idx{}", true},
        {"$idxname", "5name", false},
        {"$idx", "5", false},
        {"$id$idx$idx", "$id55", false},
        {"$idx{1}$idx}", "75}", false},
        {"no key here", "no key here", false},
        {"", "", false},
    };
    // The same rows must hold for both list types.
    checkExpansions(QList<int>{5, 7}, rows);
    checkExpansions(std::vector<int>{5, 7}, rows);
}

TEST(KvRepeatIndices, SingleIndex)
{
    // -1 means no index: text stays as written and nothing is logged, even for `$idx{0}`. 3 serves
    // only position 0, and an empty list behaves like -1 for bare `$idx`.
    checkExpansions(-1, {{"a$idx", "a$idx", false}, {"$idx{0}", "$idx{0}", false}});
    checkExpansions(3, {{"$idx{0}", "3", false}, {"$idx{1}", "$idx{1}", true}, {"[$idx]", "[3]", false}});
    checkExpansions(QList<int>(), {{"a$idx", "a$idx", false}});
}

TEST(KvRepeatIndices, LevelStack)
{
    // The last pushed level is current and position 0, so with outer 0 and inner 4, `$idx{0}`
    // gives 4 and `$idx{1}` gives 0.
    KvRepeatIndices indices;
    indices.push(0, QStringLiteral("outer"));
    indices.push(4, QStringLiteral("inner"));
    checkExpansions(indices, {
                                 {"$idx", "4", false},
                                 {"$idx{0}", "4", false},
                                 {"$idx{1}", "0", false},
                                 {"$idx{2}", "$idx{2}", true},
                                 {"$idx{outer}", "0", false},
                                 {"$idx{inner}", "4", false},
                                 {"$idx{other}", "$idx{other}", true},
                             });

    try {
        // A second level named `outer` throws and the stack is left with its two levels, current
        // still 4.
        indices.push(9, QStringLiteral("outer"));
        FAIL() << "a second level named outer";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Duplicate repeatId specified in nested repeat levels: outer");
    }
    ASSERT_EQ(indices.levels().size(), 2);
    EXPECT_EQ(indices.current(), 4);

    // Unnamed levels may repeat; a level named 0 is reached only as a position.
    indices.push(6, QString());
    indices.push(8, QString());
    // Levels from innermost are now `"0"`=1, unnamed 8, unnamed 6, inner 4, outer 0. `"0"` and
    // `"4"` resolve as positions (1 and 0), and `"5"` is past the last level.
    indices.push(1, QStringLiteral("0"));
    int index = -1;
    EXPECT_TRUE(indices.lookup(QStringLiteral("0"), index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(indices.lookup(QStringLiteral("4"), index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(indices.lookup(QStringLiteral("5"), index));
    EXPECT_TRUE(indices.lookup(QStringLiteral("inner"), index));
    EXPECT_EQ(index, 4);

    // Four pops leave only outer, and the name inner is free to be pushed again.
    indices.pop();
    indices.pop();
    indices.pop();
    indices.pop();
    EXPECT_FALSE(indices.lookup(QStringLiteral("inner"), index)) << "pop removes the level's name";
    indices.push(2, QStringLiteral("inner"));
    EXPECT_EQ(expandIdxKeys(QStringLiteral("$idx{inner}/$idx{outer}"), indices), QStringLiteral("2/0"));
    indices.pop();
    indices.pop();

    // On an empty stack `$idx` stays as written, while `pop` and `current` throw `runtime_error`.
    EXPECT_EQ(expandIdxKeys(QStringLiteral("$idx"), indices), QStringLiteral("$idx"));
    try {
        indices.pop();
        FAIL() << "pop of an empty stack";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Attempting to remove a repeat value for an empty KvRepeatIndices.");
    }
    try {
        (void)indices.current();
        FAIL() << "current of an empty stack";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Attempting to access a repeat value for an empty KvRepeatIndices.");
    }
    EXPECT_TRUE(indices.isEmpty());
}

} // namespace
