// The configurator's template file lists: comments, repeats, colons, inline expressions over
// the device's parameters, and destinations that would leave the BSP folder.
#include "tests/bsp/templatetestsupport.h"

#include "toolkit/bsp/kvexprcontextparams.h"
#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprcontextformatting.h"
#include "toolkit/expressions/kvexprcontextmath.h"

#include <gtest/gtest.h>

using namespace bsptest;
using velden::config_toolkit::KvExprContextParams;
using velden::config_toolkit::TemplateJson;
using namespace velden::config_toolkit::expressions;

namespace {

// One row of a table: the parameters feed the expression context, and the files are read in the
// order of names.
struct FileListCase
{
    const char *what;
    QStringList names;
    QHash<QString, QString> parameters;
    QString expected; // describe() of the map, "@" standing for the folder; or the message
};

QString readWithParameters(const QDir &folder, const QStringList &names, const QHash<QString, QString> &parameters)
{
    // The chain holds pointers to these locals, and they outlive readFileList because everything
    // stays within this function.
    const KvExprContextParams params(&parameters);
    const KvExprContextFormatting formatting;
    const KvExprContextMath math;
    const KvExprContextChain chain{&params, &formatting, &math};
    QString text;
    const QString thrown = thrownText([&] { text = describe(TemplateJson::readFileList(folder, names, chain)); });
    return thrown == QLatin1String("no exception") ? text : thrown;
}

void runCases(const QDir &folder, const std::vector<FileListCase> &cases)
{
    for (const FileListCase &c : cases) {
        SCOPED_TRACE(c.what);
        QString expected = c.expected;
        // Every "@" becomes the folder's absolute path, since this engine resolves sources against
        // the folder.
        expected.replace(QLatin1Char('@'), folder.absolutePath());
        EXPECT_EQ(readWithParameters(folder, c.names, c.parameters), expected);
    }
}

// %1 is the list file whose entry conflicts and %2 is the destination.
const char kTwoSources[] = "Invalid filelist entries in %1. Destination %2 appeared multiple times with different sources.";
// %1 is the file, %2 the raw line, and %3 the line after evaluation.
const char kParts[] = "Invalid filelist entry in %1. Line '%2' was evaluated to '%3' which has multiple colons.";
const char kLeaves[] = "Invalid filelist entry in %1. Destination '%2' leaves the BSP folder.";

TEST(TemplateFileList, TableOfFileLists)
{
    const QString name = QStringLiteral("name");
    // No colon, three parts and a drive letter share one message, so any line that does not split
    // into exactly two parts is refused. The split is made after evaluation, so the value "x:y"
    // breaks it. Lines are source:destination: ":top.txt" uses the folder itself as the source,
    // and "src/e.c:" gives the empty destination. One unreadable file fails the whole read, with
    // no partial map.
    runCases(templateFolder(QStringLiteral("filelists")), {
        {"comments and a # inside an entry", {"comments.txt"}, {}, "a.c=@/src/a.c\nb.c=@/src/b#c.c"},
        {"a repeated line", {"repeated_line.txt"}, {}, "a.c=@/src/a.c"},
        {"the same entry in two files", {"repeated_line.txt", "same_entry.txt"}, {}, "a.c=@/src/a.c"},
        {"a repeated destination with another source names the second file",
         {"repeated_line.txt", "other_source.txt"}, {}, QString(kTwoSources).arg("other_source.txt", "a.c")},
        {"two source texts for one file", {"two_texts.txt"}, {}, QString(kTwoSources).arg("two_texts.txt", "a.c")},
        {"no colon", {"no_colon.txt"}, {}, QString(kParts).arg("no_colon.txt", "src/a.c", "src/a.c")},
        {"three parts", {"three_parts.txt"}, {},
         QString(kParts).arg("three_parts.txt", "src/a.c:a.c:ignored", "src/a.c:a.c:ignored")},
        {"a drive-letter source", {"drive_letter.txt"}, {},
         QString(kParts).arg("drive_letter.txt", "C:/templates/a.c:a.c", "C:/templates/a.c:a.c")},
        {"an expression whose value holds a colon", {"colon_value.txt"}, {{name, "x:y"}},
         QString(kParts).arg("colon_value.txt", "src/a.c:`${name}`.c", "src/a.c:x:y.c")},
        {"an expression over a parameter", {"expression.txt"}, {{name, "board"}}, "board.c=@/src/board.c"},
        {"an expression over a missing parameter", {"expression.txt"}, {}, "Undefined identifier \"name\""},
        {"leading colon: the folder itself; trailing colon: the empty destination", {"edge_colons.txt"}, {},
         "=@/src/e.c\ntop.txt=@"},
        {"blanks around the colon stay", {"blanks.txt"}, {}, " a.c=@/src/a.c "},
        {"no final line feed", {"no_final_lf.txt"}, {}, "a.c=@/src/a.c\nb.c=@/src/b.c"},
        {"CR LF line ends", {"crlf.txt"}, {}, "a.c=@/src/a.c\nb.c=@/src/b.c"},
        {"a file that cannot be opened", {"comments.txt", "absent.txt"}, {}, "Cannot open file @/absent.txt."},
    });
}

TEST(TemplateFileList, NoNamesTouchNoFiles)
{
    // With no names, the result is empty and the missing folder is never opened.
    runCases(templateFolder(QStringLiteral("no-such-folder")), {{"no names", {}, {}, ""}});
}

TEST(TemplateFileList, RefusesDestinationsOutsideTheBspFolder)
{
    // Destinations are checked after evaluation: "out" set to "../x" is refused, while "x" passes.
    // "a/../b" stays inside and is kept unnormalized.
    runCases(templateFolder(QStringLiteral("filelists")), {
        {"../x", {"dest_parent.txt"}, {}, QString(kLeaves).arg("dest_parent.txt", "../x")},
        {"/etc/x", {"dest_absolute.txt"}, {}, QString(kLeaves).arg("dest_absolute.txt", "/etc/x")},
        {"a/../../x", {"dest_climb.txt"}, {}, QString(kLeaves).arg("dest_climb.txt", "a/../../x")},
        {"a parameter that yields ../x", {"dest_parameter.txt"}, {{"out", "../x"}},
         QString(kLeaves).arg("dest_parameter.txt", "../x")},
        {"a parameter that yields a plain name", {"dest_parameter.txt"}, {{"out", "x"}}, "x=@/src/a.c"},
        {"a/../b stays inside and stays as written", {"dest_inside.txt"}, {}, "a/../b=@/src/a.c"},
    });
}

} // namespace
