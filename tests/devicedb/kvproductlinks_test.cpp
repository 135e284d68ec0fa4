/*
 * Tests for loadProductLinks, which reads a list file of "[text](url)" lines into a record of
 * product links, and for the ordering of KvProductLink. Each case writes the file, loads it and
 * compares the links, rendered in record order, with the development log messages of that load.
 * Malformed lines, schemes other than http and https, and repeated texts or URLs are logged but
 * never fail the load. Only a file that cannot be opened gives an error.
 */
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"

#include "tests/devicedb/kvstudioviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::LogCapture;

namespace {

// Renders each link as "text=url" and joins them with '|' in record order, so the expected strings
// check sorting as well as content.
QString describe(const KvProductLinks &record)
{
    QStringList links;
    for (const KvProductLink &link : record.links)
        links.append(QStringLiteral("%1=%2").arg(link.displayText, link.url.toString()));
    return links.join(QLatin1Char('|'));
}

} // namespace

TEST(KvProductLinks, LineCases)
{
    // One line-parsing case: the file content, the expected describe() output and the development
    // log messages expected from that load alone.
    struct Case
    {
        const char *name;
        QByteArray file;
        const char *links;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"empty", "", "", {}},
        {"comments only", "# a\n#[A](http://a)\n", "", {}},
        {"one link", "[Data sheet](https://example.com/ds.pdf)\n", "Data sheet=https://example.com/ds.pdf", {}},
        {"text around", "see [A](http://a) now\r\n", "A=http://a", {}},
        {"last parenthesis", "[A](https://a/x) and [B](https://b/y)", "A=https://a/x) and [B](https://b/y", {}},
        {"empty url", "[A]()", "A=", {}},
        {"no url opening", "[A] (http://a)",
         "",
         {"\"Illegally formatted product link line skipped (cannot find '[]'): '[A] (http://a)'.\""}},
        {"no closing", "[A](http://a", "", {"\"Illegally formatted product link line skipped (cannot find '()'): '[A](http://a'.\""}},
        {"blank line", "  \n", "", {"\"Illegally formatted product link line skipped (cannot find '[]'): '  '.\""}},
        {"indented comment", " #[A](http://a)", "A=http://a", {}},
        {"exact duplicate", "[A](http://a)\n[A](http://a)\n", "A=http://a", {}},
        {"same text", "[A](http://a)\n[A](http://b)\n", "A=http://a|A=http://b",
         {"\"Multiple product links were added with the same display text: 'A'.\""}},
        {"same url", "[A](http://a)\n[B](http://a)\n", "A=http://a|B=http://a",
         {"\"Multiple product links were added with the same URL: 'http://a'.\""}},
        {"order by text, capitals first", "[a](http://one)\n[B](http://two)\n", "B=http://two|a=http://one", {}},
        {"refused schemes", "[F](file:///etc/passwd)\n[J](javascript:alert(1))\n[C](custom:x)\n[H](HTTPS://ok)", "H=https://ok",
         {"\"Illegally formatted product link line skipped (only http and https links): '[F](file:///etc/passwd)'.\"",
          "\"Illegally formatted product link line skipped (only http and https links): '[J](javascript:alert(1))'.\"",
          "\"Illegally formatted product link line skipped (only http and https links): '[C](custom:x)'.\""}},
    };
    // Every case overwrites the same file in this directory.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("product_links.list"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::writeFile(path, c.file);
        // A fresh capture for each case, so only that load's messages are compared.
        LogCapture log;
        const auto result = loadProductLinks(path, false);
        // Skipped and duplicate lines still give success.
        ASSERT_TRUE(result.isSuccess());
        EXPECT_EQ(describe(*result.value()), QString::fromUtf8(c.links));
        EXPECT_EQ(log.development(), c.messages);
    }
}

// A missing file is the one failure: code -1, no value and exactly one development message.
TEST(KvProductLinks, MissingFileFails)
{
    LogCapture log;
    const auto result = loadProductLinks(QStringLiteral("/nonexistent/product_links.list"), false);
    EXPECT_EQ(result.error().message(), QStringLiteral("Failed to open file '/nonexistent/product_links.list'."));
    EXPECT_EQ(result.error().code(), -1);
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(log.development().size(), 1);
}

// Links order by display text first, case-sensitively, so "B" comes before "a"; equal texts fall
// back to the URL.
TEST(KvProductLinks, OrderOfLinks)
{
    const KvProductLink upper{QStringLiteral("B"), QUrl(QStringLiteral("http://z"))};
    const KvProductLink lower{QStringLiteral("a"), QUrl(QStringLiteral("http://a"))};
    EXPECT_TRUE(upper < lower);
    EXPECT_FALSE(lower < upper);
    const KvProductLink first{QStringLiteral("A"), QUrl(QStringLiteral("http://a"))};
    const KvProductLink second{QStringLiteral("A"), QUrl(QStringLiteral("http://b"))};
    EXPECT_TRUE(first < second);
    EXPECT_FALSE(first < first);
}
