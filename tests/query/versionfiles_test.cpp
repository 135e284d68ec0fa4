/*
 * These tests cover readSingleLineFile and readXmlFile, which read a version from a file into an
 * out-parameter, return success, and set error text on some failures. Each case writes its content
 * to its own temporary file. Before the call, the version is set to 9.9 and the error to
 * "untouched", so the test can tell which outputs the reader changed.
 */
#include "query/core/manifests/versionfiles.h"

#include "query/api/version.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;

namespace {

// One table row: file content, expected return value and expected full version text.
struct VersionFileCase
{
    const char *content;
    bool ok;
    const char *version;
    /// The error text with %1 for the path; empty when no text is expected.
    const char *error;
};

} // namespace

TEST(VersionFiles, SingleLineFilesAsATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Surrounding whitespace, CRLF endings and trailing blank lines are ignored. A second line
    // with content fails, and "3" reads as "3.0" because parsed text pads a lone major.
    const VersionFileCase cases[] = {
        {"3", true, "3.0", ""},
        {"3.1\n\n", true, "3.1", ""},
        {"  2.4.1.7  \r\n  \r\n", true, "2.4.1.7", ""},
        {"3.1\nx\n", false, "", "file '%1' had more than a single line of information"},
        {"", false, "", "file '%1' was empty"},
        {"abc\n", false, "", "file '%1' the text was not a valid version - Invalid version"},
    };
    int n = 0;
    for (const VersionFileCase &c : cases) {
        // A counter gives each case its own file name, so a case never reads the content of
        // another.
        const QString path = dir.filePath(QStringLiteral("version%1.txt").arg(n++));
        kvtest::writeFile(path, c.content);
        Version version(9, 9);
        QString error = QStringLiteral("untouched");
        EXPECT_EQ(readSingleLineFile(path, version, error), c.ok) << c.content;
        if (c.ok) {
            EXPECT_EQ(version.toString(true), QString::fromLatin1(c.version)) << c.content;
            EXPECT_EQ(error, QStringLiteral("untouched"));
        } else {
            EXPECT_EQ(error, QString::fromLatin1(c.error).arg(path)) << c.content;
            // When the read fails, the seeded 9.9 must still be there.
            EXPECT_EQ(version, Version(9, 9)) << "a failed read keeps the version";
        }
    }
    Version version;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    EXPECT_FALSE(readSingleLineFile(missing, version, error));
    // A file that cannot be opened gives its own message with the path in it.
    EXPECT_EQ(error, QStringLiteral("could not open file '%1' for reading").arg(missing));
}

TEST(VersionFiles, XmlFilesAsATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The root element name matches in any case, as with "Version" and "version". Its text is
    // trimmed, and a leading comment is allowed. An unclosed element or empty content counts as
    // invalid XML.
    const VersionFileCase cases[] = {
        {"<?xml version=\"1.0\"?>\n<Version>2.4.1</Version>\n", true, "2.4.1", ""},
        {"<!-- comment --><version> 3.2 </version>", true, "3.2", ""},
        {"<version>abc</version>", false, "",
         "file '%1' contained a version value 'abc' that was not valid - Invalid version"},
        {"<version>1.0", false, "", "file '%1' was not a valid XML file"},
        {"", false, "", "file '%1' was not a valid XML file"},
        // Another root: false, and the error text is left as it was.
        {"<release>1.0</release>", false, "", "untouched"},
    };
    int n = 0;
    for (const VersionFileCase &c : cases) {
        const QString path = dir.filePath(QStringLiteral("version%1.xml").arg(n++));
        kvtest::writeFile(path, c.content);
        Version version(9, 9);
        QString error = QStringLiteral("untouched");
        EXPECT_EQ(readXmlFile(path, version, error), c.ok) << c.content;
        if (c.ok)
            EXPECT_EQ(version.toString(true), QString::fromLatin1(c.version)) << c.content;
        else
            EXPECT_EQ(version, Version(9, 9)) << c.content;
        // On success the error must stay "untouched". The path is substituted only where the
        // expected text has %1, so the other-root row is compared as written.
        const QString expected = QString::fromLatin1(c.ok ? "untouched" : c.error);
        EXPECT_EQ(error, expected.contains("%1") ? expected.arg(path) : expected) << c.content;
    }
}

TEST(VersionFiles, XmlReaderExpandsNoExternalEntity)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A neighbouring file holds a valid version, and the XML declares a SYSTEM entity that points
    // to it. If the entity were expanded, the read would give 7.7. The return value is not
    // checked, only that the version is not 7.7.
    kvtest::writeFile(dir.filePath("secret.txt"), "7.7");
    const QString path = dir.filePath("version.xml");
    kvtest::writeFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE version [<!ENTITY e SYSTEM \"secret.txt\">]>\n"
                            "<version>&e;</version>\n");
    Version version;
    QString error;
    readXmlFile(path, version, error);
    EXPECT_NE(version, Version(7, 7));
}
