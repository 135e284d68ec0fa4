/*
 * Tests the static message builder of KvElapsedTimeLogger and the debug output it sends to the
 * "LOCAL" category. A file-wide list gathers the messages that the installed handler sees from
 * that category. LocalDebugCapture sets this up in order: it clears the list, enables the
 * category's debug output and installs the handler. On destruction it reinstalls the previous
 * handler and clears the filter rules, so each capture covers one test. The table test needs no
 * capture because message() only returns text.
 */
#include "toolkit/core/kvelapsedtimelogger.h"

#include <QLoggingCategory>
#include <QStringList>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

// Shared between the handler and the tests, because a plain function-pointer handler cannot carry
// state of its own.
QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Messages from other categories are dropped, so only the logger's output is compared.
    if (QByteArray(context.category) == "LOCAL")
        g_messages.append(message);
}

// Captures the debug messages of "LOCAL" for one test.
class LocalDebugCapture
{
public:
    LocalDebugCapture()
    {
        g_messages.clear();
        // Without this rule the category's debug messages would be filtered out before they reach
        // the handler.
        QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true"));
        // The handler that was active before is kept so the destructor can reinstall it.
        m_previous = qInstallMessageHandler(&collect);
    }
    ~LocalDebugCapture()
    {
        qInstallMessageHandler(m_previous);
        // An empty rule string removes the rule set in the constructor.
        QLoggingCategory::setFilterRules(QString());
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(KvElapsedTimeLogger, MessageTable)
{
    struct Case { int max; qint64 elapsed; const char *expected; };
    // A null expectation means no message. With a positive max, an elapsed time up to and
    // including max stays silent, as in 100 of 100. With max 0 or below, the time is always
    // reported. The hh:mm:ss suffix is absent at 59999 ms and present at 61500 ms (00:01:01).
    // Hours are not wrapped, so 360000000 ms gives 100:00:00.
    const Case cases[] = {
        {100, 40, nullptr},
        {100, 100, nullptr},
        {100, 150, "scope. Time expired. Elapsed 150 ms. Max = 100 ms"},
        {0, 61500, "scope. Elapsed 61500 ms (00:01:01)"},
        {-5, 59999, "scope. Elapsed 59999 ms"},
        {0, 3723000, "scope. Elapsed 3723000 ms (01:02:03)"},
        {1000, 360000000, "scope. Time expired. Elapsed 360000000 ms (100:00:00). Max = 1000 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elapsed);
        const QString text = KvElapsedTimeLogger::message(QStringLiteral("scope"), c.max, c.elapsed);
        if (!c.expected)
            EXPECT_TRUE(text.isNull());
        else
            EXPECT_EQ(text.toStdString(), c.expected);
    }
}

TEST(KvElapsedTimeLogger, LabelIsNotReadAsPlaceholder)
{
    // The "%1" inside the label must survive unchanged in the output.
    EXPECT_EQ(KvElapsedTimeLogger::message(QStringLiteral("load %1"), 10, 20).toStdString(),
              "load %1. Time expired. Elapsed 20 ms. Max = 10 ms");
}

TEST(KvElapsedTimeLogger, LogsLabelWhenScopeEnds)
{
    LocalDebugCapture capture;
    {
        // Leaving this inner scope makes the logger report. With max 0 it logs no matter how long
        // the scope took.
        KvElapsedTimeLogger logger(0, QStringLiteral("loadConfig: a.cfg"));
    }
    ASSERT_EQ(g_messages.size(), 1);
    // The captured message begins with a double quote. Only the prefix is compared because the
    // elapsed time varies from run to run.
    EXPECT_TRUE(g_messages.first().startsWith(QStringLiteral("\"loadConfig: a.cfg. Elapsed ")));
}

TEST(KvElapsedTimeLogger, LogIfChangedLogsOnlyChanges)
{
    LocalDebugCapture capture;
    QString remembered;
    // The repeated "a" logs nothing. The first call and the change to "b" each log once and update
    // the remembered text.
    logIfChanged(remembered, QStringLiteral("a"));
    logIfChanged(remembered, QStringLiteral("a"));
    logIfChanged(remembered, QStringLiteral("b"));
    EXPECT_EQ(remembered, QStringLiteral("b"));
    EXPECT_EQ(g_messages, (QStringList{QStringLiteral("\"a\""), QStringLiteral("\"b\"")}));
}
