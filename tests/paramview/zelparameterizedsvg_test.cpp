/*
 * Tests how entity defaults are read from parameterized SVG files, how the entity resolver fills
 * references while an XML reader parses, how ZelSvgWidget renders and sizes on top of both, and
 * how the check reports names that are missing or unused. Each test writes bytes into the
 * fixture's temporary directory. It then either parses them with QXmlStreamReader and a resolver,
 * or builds a widget and inspects its renderer, size hints and the log lines captured for a
 * category. Most tests are tables of cases, and SCOPED_TRACE names the row that fails. A log
 * capture only collects what is logged while it exists, so each one is created before the call it
 * watches.
 */
#include "toolkit/paramview/zelparameterizedsvg.h"
#include "toolkit/paramview/zelsvgwidget.h"

#include "tests/paramview/imagetestsupport.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using paramviewtest::CategoryLogCapture;

namespace {

// Turns a UTF-8 literal into a QString, so the table rows can hold plain C strings.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

/// The centre pixel of the widget's drawing.
QColor centreColour(ZelSvgWidget &widget)
{
    // Renders onto a white 40x20 image, so the pixel at (20, 10) is the middle of the drawing and
    // shows the fill colour the SVG resolved to.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    widget.renderer()->render(&painter, QRectF(0, 0, 40, 20));
    painter.end();
    return image.pixelColor(20, 10);
}

/// The element names and the text the reader sees in the content with the resolver.
struct ReadResult
{
    // Local names of the start elements, in document order.
    QStringList elements;
    // All character data, joined; replacement text that comes back from the resolver ends up here.
    QString text;
    // Values of every attribute of every start element, in document order.
    QStringList attributes;
    // Taken from the reader once the loop ends, because atEnd() also turns true when parsing stops
    // on an error.
    bool error = false;
};

// Walks every token of the content with the resolver in place. The reader only holds a pointer to
// the resolver, which lives in the caller for the whole loop, and it asks the resolver about
// entities the content does not declare.
ReadResult readWith(const QString &content, ZelSvgEntityResolver &resolver)
{
    ReadResult result;
    QXmlStreamReader reader(content);
    reader.setEntityResolver(&resolver);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            result.elements.append(reader.name().toString());
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                result.attributes.append(attribute.value().toString());
        } else if (reader.isCharacters()) {
            result.text += reader.text();
        }
    }
    result.error = reader.hasError();
    return result;
}

} // namespace

class ParameterizedSvg : public ::testing::Test
{
protected:
    // An ASSERT in SetUp stops the test, so no case runs without a usable directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Returns the full path. Writing the same name again overwrites the file, which the looping
    // tests rely on.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        paramviewtest::writeBytes(path, bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(ParameterizedSvg, SubstitutionWinsOverTheFileDefault)
{
    const QString path = write(q("fill.svg"), paramviewtest::fillSvg());
    // The first row names "fill", so blue replaces the file's default of red. The second row names
    // only an unrelated entity, so the default red is drawn.
    const struct { const char *name; std::map<QString, QString> substitutions; QColor colour; } cases[] = {
        {"substituted", {{q("fill"), q("blue")}}, QColor(Qt::blue)},
        {"default", {{q("other"), q("blue")}}, QColor(Qt::red)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZelSvgWidget widget(path, c.substitutions, nullptr);
        ASSERT_TRUE(widget.renderer()->isValid());
        EXPECT_EQ(centreColour(widget), c.colour);
        // The default size comes from the file and is 20x10 whatever is substituted.
        EXPECT_EQ(svgDefaultSize(&widget), QSize(20, 10));
        widget.resize(80, 10);
        // The size hint keeps the 2:1 ratio from the width: 80 * 10 / 20 = 40.
        EXPECT_EQ(widget.sizeHint(), QSize(80, 40));
    }

    // A resolver with no substitutions gets only the file's defaults. Resolving "fill" falls back
    // to "red" and records "fill" as missing, and a name with neither a substitution nor a default
    // resolves to a null string.
    ZelSvgEntityResolver defaultsOnly({});
    defaultsOnly.setDefaultValues(readParameterizedSvg(path).value().defaultValues);
    EXPECT_EQ(defaultsOnly.resolveUndeclaredEntity(q("fill")), q("red"));
    EXPECT_EQ(defaultsOnly.missingSubstitutionNames(), std::set<QString>{q("fill")});
    EXPECT_TRUE(defaultsOnly.resolveUndeclaredEntity(q("nothing")).isNull());
}

TEST_F(ParameterizedSvg, ReadsDefaultsAndCutsTheDeclaration)
{
    // Later declarations of a name replace earlier ones (green wins). Content without a DOCTYPE
    // comes back unchanged. An external entity gives no default, but the internal one next to it
    // still does. A body that is not well-formed still yields its defaults and its content, with
    // the declaration cut off.
    const struct { const char *name; QByteArray bytes; std::map<QString, QString> defaults; const char *content; } cases[] = {
        {"repeated declaration",
         "<!DOCTYPE svg [<!ENTITY c \"red\"><!ENTITY c \"green\">]><svg>&c;</svg>", {{q("c"), q("green")}},
         "<svg>&c;</svg>"},
        {"no declaration", "<svg fill=\"&c;\"/>", {}, "<svg fill=\"&c;\"/>"},
        {"external entity has no default",
         "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY c \"red\">]><svg/>", {{q("c"), q("red")}},
         "<svg/>"},
        {"not well-formed", "<!DOCTYPE svg [<!ENTITY c \"red\">]><svg><g></svg>", {{q("c"), q("red")}},
         "<svg><g></svg>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name is reused, so each case overwrites the previous file.
        const KvResultOrError<ZelParameterizedSvg> svg = readParameterizedSvg(write(q("read.svg"), c.bytes));
        ASSERT_TRUE(svg) << svg.error().message().toStdString();
        EXPECT_EQ(svg.value().defaultValues, c.defaults);
        EXPECT_EQ(svg.value().content, q(c.content));
    }
}

TEST_F(ParameterizedSvg, ReplacementTextIsAlwaysText)
{
    // The reference appears both in an attribute and in element text, so both places of
    // substitution are covered.
    const QString content = q("<svg><text id=\"&v;\">&v;</text></svg>");
    const struct { const char *name; QString value; } cases[] = {
        {"markup", q("<image href=\"file:///etc/passwd\"/>")},
        {"further reference", q("&x;")},
        {"quotes and apostrophes", q("a\"b'c")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // "x" is given a value only to show that a reference inside the replacement text is not
        // resolved again: the used names stay {v}.
        ZelSvgEntityResolver resolver({{q("v"), c.value}, {q("x"), q("boom")}});
        const ReadResult read = readWith(content, resolver);
        EXPECT_FALSE(read.error);
        // Markup in the value adds no elements, and quotes in it do not end the attribute.
        EXPECT_EQ(read.elements, (QStringList{q("svg"), q("text")}));
        EXPECT_EQ(read.text, c.value);
        EXPECT_EQ(read.attributes, QStringList{c.value});
        EXPECT_EQ(resolver.usedSubstitutionNames(), std::set<QString>{q("v")});
    }
}

TEST_F(ParameterizedSvg, NestedDefaultsAreNotExpanded)
{
    // A billion laughs in the defaults: each level would multiply the text by ten.
    QByteArray bytes = "<!DOCTYPE svg [<!ENTITY a0 \"lol\">";
    // Levels 1 to 9 each hold ten references to the level below, with a0 as the base text.
    for (int level = 1; level < 10; ++level) {
        bytes += "<!ENTITY a" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            bytes += "&a" + QByteArray::number(level - 1) + ";";
        bytes += "\">";
    }
    bytes += "]><svg xmlns=\"http://www.w3.org/2000/svg\"><text>&a9;</text></svg>";
    const QString path = write(q("laughs.svg"), bytes);
    const KvResultOrError<ZelParameterizedSvg> svg = readParameterizedSvg(path);
    ASSERT_TRUE(svg);

    ZelSvgEntityResolver resolver({});
    resolver.setDefaultValues(svg.value().defaultValues);
    const ReadResult read = readWith(svg.value().content, resolver);
    EXPECT_FALSE(read.error);
    // The text is the raw default of a9, the ten "&a8;" references as written, not their
    // expansion.
    EXPECT_EQ(read.text, svg.value().defaultValues.at(q("a9")));
    EXPECT_FALSE(resolver.expansionLimitReached());
    // a9 counts as missing because the resolver was given defaults only and no substitutions.
    EXPECT_EQ(resolver.missingSubstitutionNames(), std::set<QString>{q("a9")});

    // A widget built from the same file with an unrelated substitution also stops at one level and
    // never hits the limit.
    ZelSvgWidget widget(path, {{q("unused"), q("1")}}, nullptr);
    EXPECT_FALSE(widget.entityResolver().expansionLimitReached());
}

TEST_F(ParameterizedSvg, CapsLeaveTheWidgetEmpty)
{
    // Many references to a long substitution exceed the expansion cap.
    QByteArray many = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">";
    // With longValue at kMaxSvgEntityExpansion / 32 characters, 64 references expand to twice the
    // cap.
    for (int i = 0; i < 64; ++i)
        many += "<text>&v;</text>";
    many += "</svg>";
    const QString expanding = write(q("many.svg"), many);
    const QString longValue(int(kMaxSvgEntityExpansion / 32), QLatin1Char('x'));

    // A file one byte over kMaxParameterizedSvgFileSize. Only its size matters for the "larger
    // than" case.
    const QString huge = dir.filePath(q("huge.svg"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kMaxParameterizedSvgFileSize + 1));
    }

    const struct { const char *name; QString path; QString reason; } cases[] = {
        {"expansion", expanding, q("exceed")},
        {"file size", huge, q("larger than")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created per case before the widget, so the reason logged while the widget is built is
        // captured.
        CategoryLogCapture log("LOCAL");
        ZelSvgWidget widget(c.path, {{q("v"), longValue}}, nullptr);
        EXPECT_FALSE(widget.renderer()->isValid());
        // With an invalid renderer the default size is 0x0, and the size hint keeps the width
        // given by resize but has a height of 0.
        EXPECT_EQ(svgDefaultSize(&widget), QSize(0, 0));
        widget.resize(50, 50);
        EXPECT_EQ(widget.sizeHint(), QSize(50, 0));
        EXPECT_TRUE(log.text().contains(c.reason)) << log.text().toStdString();
    }
}

TEST_F(ParameterizedSvg, FileRemovedBeforeTheLoadLeavesTheWidgetEmpty)
{
    const QString path = write(q("gone.svg"), paramviewtest::fillSvg());
    // The file exists when its path is taken but not when the widget loads it, so reading the
    // defaults fails.
    ASSERT_TRUE(QFile::remove(path));
    CategoryLogCapture log("LOCAL");
    ZelSvgWidget widget(path, {{q("fill"), q("blue")}}, nullptr);
    // Exactly one line is logged. It names the failed read of the defaults with the path and says
    // "not found".
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(q("Failed to read default entity values from \"") + path))
        << log.text().toStdString();
    EXPECT_TRUE(log.lines().first().contains(q("not found")));
    EXPECT_FALSE(widget.renderer()->isValid());
    EXPECT_EQ(widget.sizeHint().height(), 0);
}

TEST_F(ParameterizedSvg, BrokenDocumentIsLoggedWhenRendered)
{
    // The defaults read fine, because reading does not check the body. The broken body only fails
    // when it is rendered, and that is the one line logged.
    const QString path = write(q("broken.svg"), "<!DOCTYPE svg [<!ENTITY c \"red\">]><svg><g></svg>");
    CategoryLogCapture log("LOCAL");
    ZelSvgWidget widget(path, {{q("c"), q("blue")}}, nullptr);
    ASSERT_EQ(log.lines().size(), 1) << log.text().toStdString();
    EXPECT_TRUE(log.lines().first().startsWith(q("Failed to render \"") + path));
    // Only checks that the height is not negative after a render failure.
    EXPECT_GE(widget.sizeHint().height(), 0);
}

TEST_F(ParameterizedSvg, CheckReportsMissingAndUnusedNames)
{
    // Declares c but refers to a and c.
    const QByteArray usesAandC = "<!DOCTYPE svg [<!ENTITY c \"1\">]><svg><t>&a;</t><t>&c;</t></svg>";
    // Declares c and d and refers to both.
    const QByteArray usesCandD = "<!DOCTYPE svg [<!ENTITY c \"1\"><!ENTITY d \"2\">]><svg>&c;&d;</svg>";
    const struct {
        const char *name;
        QString file;
        QByteArray bytes;
        std::map<QString, QString> substitutions;
        QString issue;       // empty: no issue
        QString development; // empty: no message
        bool extensionWarning;
    } cases[] = {
        {"one missing, one unused", q("a.svg"), usesAandC, {{q("a"), q("x")}, {q("b"), q("y")}},
         q("The parameterized image in '%1' refers to 1 variable that are not specified in the corresponding image "
           "parameter in the personality: c"),
         q("1 parameter specified in substitution list but not used in '%1': b"), false},
        {"plurals", q("b.SVG"), usesCandD, {{q("e"), q("x")}, {q("f"), q("y")}},
         q("The parameterized image in '%1' refers to 2 variables that are not specified in the corresponding image "
           "parameter in the personality: c, d"),
         q("2 parameters specified in substitution list but not used in '%1': e, f"), false},
        {"xml extension", q("c.xml"), "<svg>&a;</svg>", {{q("a"), q("x")}}, QString(), QString(), true},
        {"parse error", q("d.svg"), "<svg>&a;<g></svg>", {{q("a"), q("x")}}, q("error parsing '%1' - "), QString(),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.file, c.bytes);
        // This capture spans the whole case, while the LOCAL capture below covers only the check
        // call, so its line count holds just that call's warning.
        CategoryLogCapture development("development");
        std::vector<ZelParamImageIssue> issues;
        {
            CategoryLogCapture local("LOCAL");
            issues = checkParameterizedSvg(path, c.substitutions, q("context"));
            EXPECT_EQ(local.lines().size(), c.extensionWarning ? 1 : 0) << local.text().toStdString();
            if (c.extensionWarning)
                EXPECT_EQ(local.lines().first(),
                          q("image parameter file '%1' does not have an .svg file extension, but substitutions were "
                            "performed for it")
                              .arg(path));
        }
        if (c.issue.isEmpty()) {
            EXPECT_TRUE(issues.empty());
        } else {
            ASSERT_EQ(issues.size(), 1u);
            // Every issue reported here has code -1, the context passed in and no details.
            EXPECT_EQ(issues[0].code, -1);
            EXPECT_TRUE(issues[0].message.startsWith(c.issue.arg(path))) << issues[0].message.toStdString();
            EXPECT_EQ(issues[0].context, q("context"));
            EXPECT_TRUE(issues[0].details.empty());
        }
        // The development text is compared whole: either the exact unused-names message or nothing
        // at all.
        EXPECT_EQ(development.text(), c.development.isEmpty() ? QString() : c.development.arg(path));
    }
}

TEST_F(ParameterizedSvg, CheckWithoutSubstitutionsOrFile)
{
    CategoryLogCapture local("LOCAL");
    // With no substitutions, a missing file gives no issue.
    EXPECT_TRUE(checkParameterizedSvg(dir.filePath(q("absent.xml")), {}, q("ctx")).empty());

    // With substitutions, the same missing file gives one "not found" issue, and neither call logs
    // anything.
    const std::vector<ZelParamImageIssue> issues =
        checkParameterizedSvg(dir.filePath(q("absent.xml")), {{q("a"), q("b")}}, q("ctx"));
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message, q("input file '%1' not found").arg(dir.filePath(q("absent.xml"))));
    EXPECT_TRUE(local.lines().isEmpty()) << local.text().toStdString();

    // A success gives no issue. An error with one key/value pair gives one issue with one detail.
    EXPECT_TRUE(makeParamImageIssues(KvErrorInfo::success(), q("ctx"), {}).empty());
    const auto made = makeParamImageIssues(makeErrorInfo(q("bad")), q("ctx"), {{q("k"), q("v")}});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].details.size(), 1u);
}
