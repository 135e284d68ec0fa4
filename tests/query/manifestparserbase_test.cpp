/*
 * Exercises the behaviour every manifest parser inherits, through a subclass whose parse does
 * nothing: error collection, progress reporting and log filtering. Errors are stored without
 * duplicates, with the URL and line folded into the message text. Each progress call emits a
 * signal and writes one debug line, and detail above the configured log level is not written.
 */
#include "query/core/manifests/manifestparserbase.h"

#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// Overrides only parse, returning true, so the base class can be built and its helpers called
// directly.
class PlainParser : public ManifestParserBase
{
public:
    using ManifestParserBase::ManifestParserBase;
    bool parse() override { return true; }
};

} // namespace

TEST(ManifestParserBase, MessagesCarryTheUrlAndLineAndStandOnce)
{
    PlainParser parser(nullptr, "<x/>", QUrl::fromLocalFile("/a/b.xml"));
    parser.addError(QStringLiteral("X"), 12, 4);
    // This repeats severity, text and line, so it adds nothing; the next call differs only in
    // severity and gets its own entry.
    parser.addError(QStringLiteral("X"), 12, 4);
    parser.addError(QStringLiteral("X"), 12, 3);
    parser.addError(QueryAPIError(3, QStringLiteral("plain")));
    parser.addError(QueryAPIError(3, QStringLiteral("plain")));
    EXPECT_EQ(entries(parser.errors()), (QStringList{"4:X [url: file:///a/b.xml, line: 12]",
                                                     "3:X [url: file:///a/b.xml, line: 12]", "3:plain"}));
    EXPECT_EQ(parser.errors().first().line(), 0);
    EXPECT_FALSE(parser.errors().first().hasFile());
    parser.clearErrors();
    EXPECT_TRUE(parser.errors().isEmpty());
}

TEST(ManifestParserBase, EachStepIsOneDebugMessageAndOneSignal)
{
    LogCapture log;
    PlainParser parser(log.logger(), QByteArray(), QUrl("https://host/m.xml"));
    StepRecorder steps(parser);
    parser.emitStartStep(3, QStringLiteral("begin"));
    parser.emitVerboseOutput(6, QStringLiteral("detail"));
    parser.emitFinishStep(3, QStringLiteral("end"), false);
    EXPECT_EQ(steps.steps, (QStringList{"start 3 begin", "verbose 6 detail", "finish 3 end 0"}));
    EXPECT_EQ(log.messagesOf("DEBUG"), (QStringList{"begin", "detail", "end"}));
    // Exactly three lines, so each step writes one debug message and nothing more.
    EXPECT_EQ(log.messages().size(), 3);
}

TEST(ManifestParserBase, DetailLevelsAboveTheLogLevelAreNotWritten)
{
    QTemporaryDir dir;
    // Both variables must be set before the Logger below is built; with level 4, detail 4 is
    // written and detail 5 is not.
    kvtest::ScopedEnv file("ZEL_QUERY_API_LOG_FILE", QFile::encodeName(dir.filePath("q.log")));
    kvtest::ScopedEnv level("ZEL_QUERY_API_LOG_LEVEL", "4");
    Logger logger;
    PlainParser parser(&logger, QByteArray(), QUrl());
    parser.emitStartStep(4, QStringLiteral("kept"));
    parser.emitVerboseOutput(5, QStringLiteral("dropped"));
    const QString text = QString::fromUtf8(kvtest::readFile(dir.filePath("q.log")));
    EXPECT_TRUE(text.contains("kept"));
    EXPECT_FALSE(text.contains("dropped"));
}
