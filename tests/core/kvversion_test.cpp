/*
 * Table tests for version parsing, ordering, text forms and reading versions from files.
 * parseVersion returns a result holding either a KvVersion or an error whose message is compared
 * verbatim. KvVersion uses -1 for an absent component, and versionToString prints two components
 * by default or every leading present component when asked. naturalCompare is judged only by the
 * sign of its result. The file tests write each content into a fresh temporary directory and read
 * it back through readVersionXml or readPropsJsonVersion, so each case sees only its own file.
 */
#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvversion.h"
#include "toolkit/core/kvversionxml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <iterator>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(KvVersion, ParseTable)
{
    // ok picks which half of the result is checked: the value on success, the error message
    // otherwise.
    struct Case { const char *text; bool ok; KvVersion expected; const char *message; };
    // A bare "1" gives minor 0 with the last two components at -1, and surrounding spaces are
    // trimmed. A component too large for the integer ("99999999999") is reported as an invalid
    // number.
    const Case cases[] = {
        {"1", true, KvVersion(1, 0, -1, -1), ""},
        {" 2.3 ", true, KvVersion(2, 3, -1, -1), ""},
        {"1.2.3.4", true, KvVersion(1, 2, 3, 4), ""},
        {"", false, {}, "String version is empty"},
        {"  ", false, {}, "String version is empty"},
        {"1.2.3.4.5", false, {}, "Invalid version number: 1.2.3.4.5"},
        {"1..2", false, {}, "Invalid version number: 1..2"},
        {"1.x", false, {}, "Invalid version number: 1.x"},
        {"99999999999", false, {}, "Invalid version number: 99999999999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseVersion(QString::fromUtf8(c.text));
        EXPECT_EQ(bool(result), c.ok);
        if (c.ok)
            EXPECT_EQ(result.value(), c.expected);
        else
            EXPECT_EQ(result.error().message(), QString::fromUtf8(c.message));
    }
}

TEST(KvVersion, OrderAndPrecision)
{
    // An absent component (-1) sorts before a present 0, so 1.2 < 1.2.0, and components compare as
    // numbers, so 2 < 10.
    EXPECT_LT(KvVersion(1, 2, -1, -1), KvVersion(1, 2, 0, -1));
    EXPECT_LT(KvVersion(1, 2), KvVersion(1, 10));
    EXPECT_LE(KvVersion(3, 1), KvVersion(3, 1));
    EXPECT_EQ(KvVersion::withPrecisionOf(KvVersion(1, 2, 3, 4), KvVersion(1, 2)), KvVersion(1, 2));
    EXPECT_EQ(versionToString(KvVersion(1, 2, 3, 4)), QStringLiteral("1.2"));
    EXPECT_EQ(versionToString(KvVersion(1, 2, 3, 4), true), QStringLiteral("1.2.3.4"));
    // The full text stops at the first absent component, so a version with a -1 third component
    // and a 4 after it prints as 1.2.
    EXPECT_EQ(versionToString(KvVersion(1, 2, -1, 4), true), QStringLiteral("1.2"));
}

TEST(NaturalCompare, Table)
{
    struct Case { const char *a; const char *b; int sign; };
    const Case cases[] = {
        {"", "", 0}, {"", "a", -1}, {"a", "", 1},
        {"a2", "a10", -1}, {"a01", "a1", 0}, {"ABC", "abc", 0},
        {"x1y", "x1", 1}, {"port9", "Port10", -1}, {"10", "9", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // (r > 0) - (r < 0) maps any int to -1, 0 or 1, so only the sign is compared. The rows
        // show that digit runs compare as numbers ("a2" < "a10", "a01" equals "a1") and that
        // letters ignore case.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST(KvVersion, TextFormsAndChain)
{
    struct Case { KvVersion version; const char *shortText; const char *fullText; };
    const Case cases[] = {
        {KvVersion(3, 1, 0, 12), "3.1", "3.1.0.12"},
        {KvVersion(3, 1), "3.1", "3.1"},
        {KvVersion(1, 2, 3), "1.2", "1.2.3"},
        {KvVersion(1, 2, -1, 4), "1.2", "1.2"},
        {KvVersion(2, -1, 5, 6), "2", "2"},
        {KvVersion(), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fullText);
        EXPECT_EQ(versionToString(c.version), QString::fromUtf8(c.shortText));
        EXPECT_EQ(versionToString(c.version, true), QString::fromUtf8(c.fullText));
        QString streamed;
        QTextStream stream(&streamed);
        // Streaming into a QTextStream uses the full form, so the expected text is "v" followed by
        // fullText.
        stream << "v" << c.version;
        stream.flush();
        EXPECT_EQ(streamed, QStringLiteral("v") + QString::fromUtf8(c.fullText));
    }

    // Each element is strictly greater than the one before it, and a trailing 0 component still
    // makes a version greater than the same version without it.
    const KvVersion chain[] = {KvVersion(1, 2), KvVersion(1, 2, 0), KvVersion(1, 2, 0, 0), KvVersion(1, 2, 0, 1),
                               KvVersion(1, 10)};
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(chain[i], chain[i + 1]);
        EXPECT_LE(chain[i], chain[i + 1]);
        EXPECT_GT(chain[i + 1], chain[i]);
        EXPECT_GE(chain[i + 1], chain[i]);
        EXPECT_NE(chain[i], chain[i + 1]);
        EXPECT_FALSE(chain[i + 1] < chain[i]);
    }
    // An empty component at either end and a non-digit all give the same message with the raw text
    // appended.
    for (const char *text : {"1.", ".1", "a"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseVersion(QString::fromUtf8(text)).error().message(),
                  QStringLiteral("Invalid version number: ") + QString::fromUtf8(text));
    }
}

TEST(KvVersion, VersionFiles)
{
    struct Case { const char *fileName; const char *content; bool ok; KvVersion expected; const char *message; };
    // In the XML error messages, %1 stands for the file's absolute path and is filled in when
    // compared. For props.json, missing keys or text that is not JSON give a default KvVersion
    // rather than an error, while a version that is not a string gives the empty-string error.
    const Case cases[] = {
        {"version.xml", "<?xml version=\"1.0\"?><version>1.4.0</version>", true, KvVersion(1, 4, 0), ""},
        {"version.xml", "<other>1.4.0</other>", false, {}, "Illegal file format. 'version' element not found. %1."},
        {"version.xml", "", false, {}, "Illegal file format. 'version' element not found. %1."},
        {"version.xml", "<version>x</version>", false, {}, "Invalid version number: x"},
        {"props.json", "{\"core\":{\"version\":\"5.0.0.812\"}}", true, KvVersion(5, 0, 0, 812), ""},
        {"props.json", "{\"core\":{\"name\":\"a\"}}", true, KvVersion(), ""},
        {"props.json", "{\"other\":{}}", true, KvVersion(), ""},
        {"props.json", "not json", true, KvVersion(), ""},
        {"props.json", "{\"core\":{\"version\":5}}", false, {}, "String version is empty"},
        {"props.json", "{\"core\":{\"version\":\"5.x\"}}", false, {}, "Invalid version number: 5.x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fileName) + ": " + c.content);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QString::fromUtf8(c.fileName));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        const bool xml = QString::fromUtf8(c.fileName).endsWith(QLatin1String(".xml"));
        // readPropsJsonVersion is handed a directory string ending in "/./", so it must resolve
        // that path itself, while readVersionXml takes a QDir.
        const auto result = xml ? readVersionXml(QDir(dir.path())) : readPropsJsonVersion(dir.path() + "/./");
        ASSERT_EQ(bool(result), c.ok) << result.error().message().toStdString();
        if (c.ok)
            EXPECT_EQ(result.value(), c.expected);
        else
            EXPECT_EQ(result.error().message(), QString::fromUtf8(c.message).replace("%1", QFileInfo(file).absoluteFilePath()));
    }

    // An empty directory is an error for the XML form but a default version for the JSON form.
    QTemporaryDir empty;
    const auto noXml = readVersionXml(QDir(empty.path()));
    EXPECT_EQ(noXml.error().message(), QStringLiteral("Version file not found under %1.").arg(QDir(empty.path()).absolutePath()));
    const auto noProps = readPropsJsonVersion(empty.path());
    ASSERT_TRUE(bool(noProps));
    EXPECT_EQ(noProps.value(), KvVersion());
}
