// Package and template files that are pipes, devices or too large: each reader refuses them at
// once with a message naming the file, and the load or the template read ends there.
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/bsp/kvbspinputbound.h"
#include "toolkit/bsp/kvbspregistration.h"
#include "toolkit/environment/ikvbspdatamodel.h"
#include "toolkit/expressions/kvexprcontextchain.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
namespace kvbspbound = velden::config_toolkit::kvbspbound;

namespace {

// One non-plain file that placeStranger can put at a path, paired with the text the reader is
// expected to give after "Cannot read <path>: ".
struct StrangerCase
{
    const char *what;
    Stranger stranger;
    QString reason; // after "Cannot read <path>: "
};

/// The strangers with the reason the reader gives for each under the bound.
std::vector<StrangerCase> strangerCases(qint64 bound)
{
    // The named pipe and the link to /dev/zero share this reason, so a link to a device is refused
    // for what it leads to, not as a link.
    const QString notRegular = QStringLiteral("it is no regular file (a pipe, device or socket).");
    // The order matters: the named pipe comes first, and DesignOpenRoadSaysWhyThePackageDidNotLoad
    // takes front(). The oversized text expects bound + 1 bytes and the bound in whole MiB, so a
    // bound of 4 MiB would give "it holds 4194305 bytes, more than the 4 MB allowed".
    return {
        {"a named pipe", Stranger::Fifo, notRegular},
        {"a link to /dev/zero", Stranger::DevZero, notRegular},
        {"a file above the bound", Stranger::Oversized,
         QStringLiteral("it holds %1 bytes, more than the %2 MB allowed for this kind of file.")
             .arg(bound + 1)
             .arg(bound / velden::config_toolkit::kvinputbound::kMiB)},
    };
}

// Builds the whole message the way the readers format it, with the path before the colon and the
// reason after it.
QString refusal(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot read %1: %2").arg(path, reason);
}

TEST(BspBoundedReads, MakefileThatIsNoPlainFileEndsTheLoad)
{
    for (const StrangerCase &c : strangerCases(kvbspbound::kMakefile)) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temp;
        // Writes the package with an empty makefile so that placeStranger has a "bsp.mk" to
        // replace.
        const QString bsp = writeBsp(temp.path(), "R", QByteArray());
        // The bound is passed so that the oversized stranger lands just one byte past the makefile
        // limit.
        placeStranger(c.stranger, bsp + "/bsp.mk", kvbspbound::kMakefile);
        const QString expected = refusal(bsp + "/bsp.mk", c.reason);

        QueryAPIErrorList errors;
        ConfigProbe config(errors);
        // The load fails, and the empty makefileLines shows that no part of the refused file was
        // parsed.
        EXPECT_FALSE(config.loadBsp(QDir(bsp), QString(), QString()));
        EXPECT_EQ(texts(errors), QStringList{expected});
        EXPECT_TRUE(config.makefileLines.isEmpty());

        // Each route starts from an empty list, so each route must report exactly the one message
        // by itself.
        errors.clear();
        QueryProbe query(errors, nullptr);
        EXPECT_FALSE(query.loadBspForEdit(bsp));
        EXPECT_EQ(texts(errors), QStringList{expected});

        errors.clear();
        // openMakefile hands back a QFile that is not open rather than a null pointer; the test
        // dereferences it, so null would crash here.
        EXPECT_FALSE(config.openMakefile(QIODevice::ReadOnly)->isOpen());
        EXPECT_EQ(texts(errors), QStringList{expected});
    }
}

// A plain "bsp.mk" opened to read is handed out as the file the bounded reader checked.
TEST(BspBoundedReads, MakefileOpenedToReadIsThePlainFile)
{
    QTemporaryDir temp;
    // The CRLF line end makes the difference between the raw open and the text-mode open visible.
    const QString bsp = writeBsp(temp.path(), "R", "DEVICE:=M1\r\n");
    QueryAPIErrorList errors;
    ConfigProbe config(errors);
    ASSERT_TRUE(config.loadBsp(QDir(bsp), QString(), QString())) << texts(errors).join('\n').toStdString();
    // In raw mode the bytes come back as written, including the "\r\n".
    const std::shared_ptr<QFile> plain = config.openMakefile(QIODevice::ReadOnly);
    ASSERT_TRUE(plain->isOpen());
    EXPECT_EQ(plain->fileName(), bsp + "/bsp.mk");
    EXPECT_EQ(plain->readAll(), "DEVICE:=M1\r\n");
    // With QIODevice::Text, Qt turns "\r\n" into "\n" on reading.
    const std::shared_ptr<QFile> text = config.openMakefile(QIODevice::ReadOnly | QIODevice::Text);
    ASSERT_TRUE(text->isOpen());
    EXPECT_EQ(text->readAll(), "DEVICE:=M1\n");
    EXPECT_TRUE(errors.isEmpty());
}

TEST(BspBoundedReads, DesignOpenRoadSaysWhyThePackageDidNotLoad)
{
    // The maker must be registered before bspDataModelMaker() is called for it.
    velden::config_toolkit::registerBspDataModelMaker();
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "R", QByteArray());
    placeStranger(Stranger::Fifo, bsp + "/bsp.mk", kvbspbound::kMakefile);
    QueryAPIErrorList errors;
    const std::unique_ptr<velden::config_toolkit::IKvBspDataModel> model =
        velden::config_toolkit::bspDataModelMaker()(errors);
    ASSERT_TRUE(model);
    QString message;
    QString detail;
    // Through the interface, the refusal arrives in the message output argument rather than in the
    // error list.
    EXPECT_FALSE(model->loadBsp(QDir(bsp), message, detail));
    EXPECT_EQ(message, refusal(bsp + "/bsp.mk", strangerCases(kvbspbound::kMakefile).front().reason));
}

TEST(BspBoundedReads, TemplateDocumentThatIsNoPlainFileIsRefused)
{
    for (const StrangerCase &c : strangerCases(kvbspbound::kTemplateDocument)) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temp;
        const QString document = temp.path() + "/props.json";
        placeStranger(c.stranger, document, kvbspbound::kTemplateDocument);
        const QString expected = refusal(document, c.reason);
        // thrownText runs the lambda and returns the text of what it throws; both template classes
        // must throw the same refusal.
        EXPECT_EQ(thrownText([&] { ConfigTemplate loaded(document); }), expected);
        EXPECT_EQ(thrownText([&] { QueryTemplate loaded(document); }), expected);

        // Through the query layer's model: the message, and the previous template kept.
        QueryAPIErrorList errors;
        QueryProbe model(errors, nullptr);
        // setTemplateData fails and templateJson stays empty, so a refused document never becomes
        // the template.
        EXPECT_FALSE(model.setTemplateData(temp.path(), {}));
        EXPECT_EQ(texts(errors), QStringList{expected});
        EXPECT_FALSE(model.templateJson);
    }
    // A missing file gets the plain open failure instead of a refusal, since there is nothing to
    // check.
    EXPECT_EQ(thrownText([] { ConfigTemplate loaded("/nonexistent/props.json"); }),
              "Cannot open file /nonexistent/props.json.");
}

TEST(BspBoundedReads, FileListThatIsNoPlainFileIsRefused)
{
    // ConfigTemplate::readFileList needs a context chain, so an empty one is built;
    // QueryTemplate's takes none.
    const velden::config_toolkit::expressions::KvExprContextChain noContexts(
        std::initializer_list<const velden::config_toolkit::expressions::IKvExprContext *>{});
    for (const StrangerCase &c : strangerCases(kvbspbound::kFileList)) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temp;
        placeStranger(c.stranger, temp.path() + "/list.txt", kvbspbound::kFileList);
        const QString expected = refusal(temp.path() + "/list.txt", c.reason);
        const QDir folder(temp.path());
        EXPECT_EQ(thrownText([&] { ConfigTemplate::readFileList(folder, {"list.txt"}, noContexts); }), expected);
        EXPECT_EQ(thrownText([&] { QueryTemplate::readFileList(folder, {"list.txt"}); }), expected);
    }
}

} // namespace
