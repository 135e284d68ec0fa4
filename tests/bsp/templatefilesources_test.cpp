// The sources of template file lists stay inside the template folder, as written and through
// links, in both template engines; a package made from a template that names an outside file
// gets nothing of it.
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/bsp/kvexprcontextparams.h"
#include "toolkit/expressions/kvexprcontextchain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using velden::config_toolkit::KvExprContextParams;
using velden::config_toolkit::expressions::KvExprContextChain;

namespace {

// %1 is the source as written in the list, or as it reads after evaluation.
const char kOutside[] = "Invalid filelist entry in list.txt. Source '%1' lies outside the template folder.";

/// A template folder "template" beside a folder "outside" that holds a secret, with links in the
/// template folder to the outside and to a file of its own.
class SourceFolders
{
public:
    // All three links point to absolute paths. link.c points at the outside secret, linked points
    // at the outside folder, and inner.c points at src/a.c within the template folder.
    SourceFolders()
    {
        kvtest::writeFile(temp.path() + "/outside/secret.txt", "secret");
        kvtest::writeFile(folder() + "/src/a.c", "a");
        makeLink(temp.path() + "/outside/secret.txt", folder() + "/link.c");
        makeLink(temp.path() + "/outside", folder() + "/linked");
        makeLink(folder() + "/src/a.c", folder() + "/inner.c");
    }
    QString folder() const { return temp.path() + "/template"; }

    // The whole tree is removed when the object is destroyed, so each instance starts empty.
    QTemporaryDir temp;
};

TEST(TemplateFileSources, SourcesOutsideTheFolderAreRefused)
{
    struct Case
    {
        const char *what;
        QByteArray line;
        QString refused; // the source named in the message; empty: accepted
    };
    // An empty refused value means no exception is expected. A missing source is accepted, because
    // its existence is not checked while the list is read.
    const Case cases[] = {
        {"an absolute source", "/etc/hostname:leak.txt", "/etc/hostname"},
        {"a source that climbs out", "../outside/secret.txt:copied.c", "../outside/secret.txt"},
        {"a source that climbs out from below", "src/../../outside/secret.txt:copied.c",
         "src/../../outside/secret.txt"},
        {"a device", "/dev/zero:z.c", "/dev/zero"},
        {"a link to an outside file", "link.c:l.c", "link.c"},
        {"a file below a link to an outside folder", "linked/secret.txt:l.c", "linked/secret.txt"},
        {"a plain source", "src/a.c:a.c", ""},
        {"a link to a file of the folder", "inner.c:i.c", ""},
        {"a missing source is for the copy to report", "src/none.c:n.c", ""},
    };
    // The configurator engine needs a context chain; these lines hold no expressions, so an empty
    // chain suffices.
    const KvExprContextChain noContexts(
        std::initializer_list<const velden::config_toolkit::expressions::IKvExprContext *>{});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree per row keeps one row's files out of another's.
        SourceFolders folders;
        kvtest::writeFile(folders.folder() + "/list.txt", c.line + "\n");
        const QDir folder(folders.folder());
        const QString expected = c.refused.isEmpty() ? QString("no exception") : QString(kOutside).arg(c.refused);
        // Both engines must give the identical text for the same line.
        EXPECT_EQ(thrownText([&] { ConfigTemplate::readFileList(folder, {"list.txt"}, noContexts); }), expected);
        EXPECT_EQ(thrownText([&] { QueryTemplate::readFileList(folder, {"list.txt"}); }), expected);
    }
}

// Only the configurator engine takes parameters here, and the outside check sees the evaluated
// source, not the expression.
TEST(TemplateFileSources, ASourceMadeByAnExpressionIsCheckedAsEvaluated)
{
    SourceFolders folders;
    kvtest::writeFile(folders.folder() + "/list.txt", "`${dir}`/secret.txt:s.c\n");
    const QHash<QString, QString> parameters{{"dir", "../outside"}};
    const KvExprContextParams params(&parameters);
    const KvExprContextChain chain{&params};
    EXPECT_EQ(thrownText([&] { ConfigTemplate::readFileList(QDir(folders.folder()), {"list.txt"}, chain); }),
              QString(kOutside).arg("../outside/secret.txt"));
}

TEST(TemplateFileSources, APackageGetsNothingFromOutside)
{
    SourceFolders folders;
    kvtest::writeFile(folders.folder() + "/props.json",
                      R"({"TemplateData": {"files_init": "list.txt"}})");
    // The first entry is valid and the second lies outside, so the whole creation must fail.
    kvtest::writeFile(folders.folder() + "/list.txt", "src/a.c:bsp.mk\n../outside/secret.txt:copied.c\n");
    QueryAPIErrorList errors;
    QueryProbe model(errors, nullptr);
    ASSERT_TRUE(model.setTemplateData(folders.folder(), {{"M1", {}}}));
    EXPECT_FALSE(model.createBsp("B", QDir(folders.temp.path()), "M1", "3.2.0", "t", "1.0"));
    // The error list holds exactly one entry, the outside message.
    EXPECT_EQ(texts(errors), QStringList{QString(kOutside).arg("../outside/secret.txt")});
    // Not even bsp.mk from the valid entry is left behind. listFolder gives "" for a missing
    // folder too, so this holds whether TARGET_B is empty or absent.
    EXPECT_EQ(listFolder(folders.temp.path() + "/TARGET_B"), "");
    // The outside folder is left untouched by the failed creation.
    EXPECT_EQ(listFolder(folders.temp.path() + "/outside"), "secret.txt");
}

} // namespace
