/*
 * Checks the client's error layer: the category's name and the message for each code, how codes
 * map onto generic std::errc conditions, how errorText joins a code's message with a detail, how
 * ClientResult gives out a value or an error, and the hooks that route step timings and Thrift's
 * global output to a callback. The hook checks depend on process-wide state. Each one installs a
 * hook, triggers output and then resets the hook to nullptr, after which Thrift output goes back
 * to stderr.
 */
#include "toolkit/design/kvhardwareconfigclienterror.h"
#include "toolkit/design/kvhardwareconfigclienthooks.h"

#include <gtest/gtest.h>

#include <thrift/TOutput.h>

#include <string>
#include <vector>

using namespace velden::config_hw::client;

TEST(HardwareConfigClientErrc, CategoryMessagesAndConditions)
{
    const std::error_category &category = hardwareConfigClientCategory();
    EXPECT_STREQ(category.name(), "HardwareConfigClient");

    struct Case { int value; const char *message; };
    // Only 0 through 11 have their own texts. 12, 13 and -1 fall to "unknown error", and the
    // UserFacingText cases show that LockDeletionDeclined reads the same way.
    const Case cases[] = {
        {0, "Successful"},
        {1, "The tools directory was not found."},
        {2, "The design file was not found."},
        {3, "The design file already exists."},
        {4, "Failed to read lock file."},
        {5, "The design file was locked by another host."},
        {6, "A lock file exists but no program appears to be using it. Remove the lock file and relaunch the program."},
        {7, "Failed to initialize connection to tarnhold-server."},
        {8, "zelquery failed"},
        {9, "Unable to locate 'tarnhold-server'. Verify that the tools path is correct."},
        {10, "'tarnhold-server' failed to start."},
        {11, "The file is open in another application with different library paths."},
        {12, "unknown error"},
        {13, "unknown error"},
        {-1, "unknown error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(category.message(c.value), c.message);
    }

    // Both "not found" codes are equivalent to no_such_file_or_directory, and DesignFileExists is
    // equivalent to file_exists. A lock-file read failure matches neither condition.
    EXPECT_EQ(std::error_code(HardwareConfigClientErrc::DesignFileNotFound), std::errc::no_such_file_or_directory);
    EXPECT_EQ(std::error_code(HardwareConfigClientErrc::ToolsDirectoryNotFound), std::errc::no_such_file_or_directory);
    EXPECT_EQ(std::error_code(HardwareConfigClientErrc::DesignFileExists), std::errc::file_exists);
    EXPECT_NE(std::error_code(HardwareConfigClientErrc::LockFileReadFailed), std::errc::no_such_file_or_directory);
    // A generic-category code with the same number is a different code, because comparing two
    // error codes checks the category as well as the value.
    EXPECT_NE(std::error_code(12, std::generic_category()), HardwareConfigClientErrc::LockDeletionDeclined);
    const std::error_code refused = std::make_error_code(std::errc::connection_refused);
    // No code from 0 through 12 is equivalent to connection_refused, so a refused connection never
    // reads as one of the client's own codes.
    for (int value = 0; value <= 12; ++value)
        EXPECT_NE(refused, static_cast<HardwareConfigClientErrc>(value)) << value;
}

TEST(HardwareConfigClientError, UserFacingText)
{
    // The expected text is the code's message, then a space and the detail when the detail is not
    // empty; the path never appears in it.
    struct Case { HardwareConfigClientError error; std::string text; };
    // Codes of other categories, such as std::errc ones, contribute their own message in the same
    // way, so the text is built from the error_code alone.
    const std::string refusedMessage = std::make_error_code(std::errc::connection_refused).message();
    const Case cases[] = {
        {{HardwareConfigClientErrc::StaleLockFile, "Process 4242 is not running", "/d/x.velden.lock"},
         "A lock file exists but no program appears to be using it. Remove the lock file and relaunch the program. "
         "Process 4242 is not running"},
        {{HardwareConfigClientErrc::ServerNotFound, "", "/tools/tarnhold-server"},
         "Unable to locate 'tarnhold-server'. Verify that the tools path is correct."},
        {{HardwareConfigClientErrc::LockDeletionDeclined, "The file is locked by another host and user elected not to delete it", ""},
         "unknown error The file is locked by another host and user elected not to delete it"},
        {{std::make_error_code(std::errc::connection_refused), "tarnhold-server exited without accepting a connection.", "p"},
         refusedMessage + " tarnhold-server exited without accepting a connection."},
        {HardwareConfigClientError(std::make_error_code(std::errc::timed_out)),
         std::make_error_code(std::errc::timed_out).message()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorText(c.error), c.text);
    }
}

TEST(ClientResult, ValueAndErrorAccess)
{
    // A failure converts to false. Calling value() on it throws std::system_error with the same
    // code, and what() contains the message followed by the detail.
    ClientResult<std::string> failed =
        HardwareConfigClientError(HardwareConfigClientErrc::ServerStartFailed, "code 1", "/tools/server");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error().detail, "code 1");
    try {
        (void)failed.value();
        FAIL() << "value() of a failure must raise";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code(), HardwareConfigClientErrc::ServerStartFailed);
        EXPECT_NE(std::string(e.what()).find("'tarnhold-server' failed to start. code 1"), std::string::npos);
    }

    ClientResult<std::string> ok = std::string("text");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok.value(), "text");
    // Asking a success for its error throws Boost.Outcome's bad_result_access rather than
    // returning an empty error.
    EXPECT_THROW((void)ok.error(), BOOST_OUTCOME_V2_NAMESPACE::bad_result_access);
}

namespace {
// Collects every line a hook receives. The hooks are installed as the address of this free
// function taking const char *.
std::vector<std::string> g_hookLines;
void recordHook(const char *text)
{
    g_hookLines.emplace_back(text);
}
} // namespace

TEST(ClientHooks, TimingAndThriftOutput)
{
    // The text is "<step> time=<ms>ms", so 812 gives "launch tarnhold-server time=812ms".
    EXPECT_EQ(stepTimeText("launch tarnhold-server", 812), "launch tarnhold-server time=812ms");

    g_hookLines.clear();
    // With no timing hook set, logStepTime adds nothing here. A fresh StepTimer's elapsed time is
    // not predictable, so below only the prefix and the "ms" suffix are checked.
    setTimingHook(nullptr);
    logStepTime("launch tarnhold-server", StepTimer());
    EXPECT_TRUE(g_hookLines.empty());
    setTimingHook(&recordHook);
    logStepTime("connect to tarnhold-server", StepTimer());
    // The hook is reset before the ASSERT, because a failing ASSERT returns at once and would
    // leave this test's recorder installed for later tests.
    setTimingHook(nullptr);
    ASSERT_EQ(g_hookLines.size(), 1u);
    EXPECT_EQ(g_hookLines[0].rfind("connect to tarnhold-server time=", 0), 0u);
    EXPECT_EQ(g_hookLines[0].substr(g_hookLines[0].size() - 2), "ms");

    g_hookLines.clear();
    setLogHook(&recordHook);
    // While a log hook is set, Thrift's GlobalOutput goes to it with a "Thrift: " prefix.
    apache::thrift::GlobalOutput("socket trouble");
    setLogHook(nullptr);
    ASSERT_EQ(g_hookLines.size(), 1u);
    EXPECT_EQ(g_hookLines[0], "Thrift: socket trouble");

    // Once the log hook is cleared, Thrift output reaches stderr again and the recorder gains no
    // line.
    testing::internal::CaptureStderr();
    apache::thrift::GlobalOutput("back on stderr");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("back on stderr"), std::string::npos);
    EXPECT_EQ(g_hookLines.size(), 1u);
}
