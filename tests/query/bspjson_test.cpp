#include "query/core/projects/bspjson.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(kvtest::readFile(path)).object();
}

} // namespace

TEST(BspJson, LoadsOrRefusesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        QByteArray content;
        bool ok;
        QString error;
    };
    const Case cases[] = {
        {R"({"opt": {"props": {"deps_dir": "d"}}})", true, ""},
        {"[1, 2]", false, "File %1 did not have the expected format."},
        {"", false, "File %1 could not be parsed: %2"},
        {"{\"opt\": ", false, "File %1 could not be parsed: %2"},
        {"{}", true, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        const QString path = dir.filePath(QStringLiteral("props%1.json").arg(n++));
        kvtest::writeFile(path, c.content);
        QueryAPIErrorList errors;
        BspJson json(&errors);
        json.load(dir.filePath("missing.json"));
        EXPECT_EQ(json.load(path), c.ok);
        EXPECT_EQ(json.filePath(), path);
        if (c.ok) {
            EXPECT_TRUE(errors.isEmpty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(json.document().isEmpty());
        const QString message = querytest::messages(errors).first();
        const QString expected = c.error.arg(path);
        if (expected.contains("%2"))
            EXPECT_TRUE(message.startsWith(expected.left(expected.indexOf("%2")))) << message.toStdString();
        else
            EXPECT_EQ(message, expected);
    }

    // No file: no error, an empty document whose dependency folder is "deps".
    QueryAPIErrorList errors;
    BspJson json(&errors);
    EXPECT_TRUE(json.load(dir.filePath("missing.json")));
    QString deps;
    EXPECT_TRUE(json.depsDir(deps));
    EXPECT_EQ(deps, "deps");
    EXPECT_TRUE(errors.isEmpty());
}

TEST(BspJson, SectionReadersAsATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *what;
        QByteArray content;
        /// Malformed section key expected in the first failing reader, or empty.
        QString malformed;
    };
    const Case cases[] = {
        {"well formed",
         R"({"opt": {"props": {"capabilities": ["a", "b"], "chips": {"c": 1}, "deps_dir": "d",
            "ignore_dirs": ["x"], "template": {"id": "T", "version": "1.0"}}}})",
         ""},
        {"opt a text", R"({"opt": "text"})", "opt"},
        {"props a list", R"({"opt": {"props": [1]}})", "props"},
        {"capabilities an object", R"({"opt": {"props": {"capabilities": {"a": 1}}}})", "capabilities"},
        {"capabilities with a number", R"({"opt": {"props": {"capabilities": ["a", 1]}}})", "capabilities"},
        {"chips a list", R"({"opt": {"props": {"chips": []}}})", "chips"},
        {"deps_dir a number", R"({"opt": {"props": {"deps_dir": 3}}})", "deps_dir"},
        {"ignore_dirs a text", R"({"opt": {"props": {"ignore_dirs": "x"}}})", "ignore_dirs"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("p%1.json").arg(n++));
        kvtest::writeFile(path, c.content);
        QueryAPIErrorList errors;
        BspJson json(&errors);
        ASSERT_TRUE(json.load(path));
        QStringList capabilities{"before"};
        QVariantMap chips{{"before", 1}};
        QString deps = "before";
        QStringList ignore{"before"};
        const bool ok = json.capabilities(capabilities) & json.chips(chips) & json.depsDir(deps)
                        & json.ignoreDirs(ignore);
        if (c.malformed.isEmpty()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(capabilities, (QStringList{"a", "b"}));
            EXPECT_EQ(chips.value("c").toInt(), 1);
            EXPECT_EQ(deps, "d");
            EXPECT_EQ(ignore, QStringList{"x"});
            QString id, version;
            EXPECT_TRUE(json.templateInfo(id, version));
            EXPECT_EQ(id + "/" + version, "T/1.0");
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(querytest::messages(errors).contains(
            QStringLiteral("File %1 did not have a properly-formatted %2 section.").arg(path, c.malformed)));
        if (c.malformed == "capabilities")
            EXPECT_EQ(capabilities, QStringList{"before"}) << "the output keeps its content";
        if (c.malformed == "opt") {
            errors.clear();
            EXPECT_FALSE(json.setChips({}));
            EXPECT_EQ(querytest::messages(errors), QStringList{QStringLiteral("File %1 did not have a properly-formatted opt "
                                                                "section.")
                                                     .arg(path)});
        }
    }
}

TEST(BspJson, WritersKeepOtherMembers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("props.json");
    const QByteArray original = R"({"core": {"version": "1.2"}, "opt": {"keep": 1, "props": {"template":
        {"rejected-id": "R", "rejected-version": "0.1", "other": "o"}}}})";
    kvtest::writeFile(path, original);
    QueryAPIErrorList errors;
    BspJson json(&errors);
    ASSERT_TRUE(json.load(path));

    QString id = "untouched", version = "untouched";
    EXPECT_FALSE(json.templateInfo(id, version));
    EXPECT_EQ(id + version, "untoucheduntouched");
    json.rejectedTemplate(id, version);
    EXPECT_EQ(id + "/" + version, "R/0.1");

    EXPECT_TRUE(json.setTemplate("T", "2.0"));
    EXPECT_TRUE(json.setCapabilities({"cap"}));
    EXPECT_TRUE(json.setChips({{"mpn", "X1"}}));
    EXPECT_TRUE(json.setMinTools("3.1"));
    const auto a1 = ZelAssetRequest::create("https://git.example/a.git", "c1", "$$LOCAL$$/a", false);
    const auto a2 = ZelAssetRequest::create("https://git.example/a.git", "c2", "$$LOCAL$$/a", false);
    const auto b = ZelAssetRequest::create("https://git.example/b.git", "c3", "$$LOCAL$$/b", false);
    EXPECT_TRUE(json.updateDependencies({a1, b, a2}));
    EXPECT_EQ(kvtest::readFile(path), original) << "nothing is written before a save";
    ASSERT_TRUE(json.save());

    const QJsonObject saved = readJson(path);
    EXPECT_EQ(saved["core"].toObject()["version"].toString(), "1.2");
    const QJsonObject opt = saved["opt"].toObject();
    EXPECT_EQ(opt["keep"].toInt(), 1);
    const QJsonObject props = opt["props"].toObject();
    const QJsonObject templ = props["template"].toObject();
    EXPECT_EQ(templ["id"].toString(), "T");
    EXPECT_EQ(templ["version"].toString(), "2.0");
    EXPECT_EQ(templ["rejected-id"].toString(), "R");
    EXPECT_EQ(templ["other"].toString(), "o");
    EXPECT_EQ(props["min_tools"].toString(), "3.1");
    EXPECT_EQ(props["chips"].toObject()["mpn"].toString(), "X1");
    EXPECT_EQ(props["dependencies"].toObject(), (QJsonObject{{"a", "c2"}, {"b", "c3"}}));
    EXPECT_TRUE(errors.isEmpty());

    EXPECT_TRUE(json.updateDependencies({}));
    EXPECT_TRUE(json.setRejectedTemplate("R2", "0.2"));
    const QJsonObject written = readJson(path)["opt"].toObject()["props"].toObject();
    EXPECT_EQ(written["dependencies"].toObject(), QJsonObject());
    EXPECT_EQ(written["template"].toObject()["rejected-id"].toString(), "R2");
    EXPECT_EQ(written["template"].toObject()["id"].toString(), "T");

    // A new document made of nothing gets both sections.
    BspJson fresh(&errors);
    ASSERT_TRUE(fresh.load(dir.filePath("new.json")));
    EXPECT_TRUE(fresh.setMinTools("1.0"));
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(readJson(dir.filePath("new.json")), QJsonDocument::fromJson(R"({"opt":{"props":{"min_tools":"1.0"}}})")
                                                      .object());
}

TEST(BspJson, AFailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("props.json");
    const QByteArray original = R"({"opt": {"props": {}}})";
    kvtest::writeFile(path, original);
    QueryAPIErrorList errors;
    BspJson json(&errors);
    ASSERT_TRUE(json.load(path));
    ASSERT_TRUE(json.setCapabilities(QStringList(200, QStringLiteral("capability"))));

    // A short write (the disk full) fails the save.
    {
        kvtest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isActive());
        EXPECT_FALSE(json.save());
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(querytest::messages(errors).first().startsWith("Writing JSON to " + path + " failed: "));
    EXPECT_EQ(kvtest::readFile(path), original);

    // A read-only file (root may write anyway).
    if (::geteuid() != 0) {
        errors.clear();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        EXPECT_FALSE(json.save());
        EXPECT_EQ(querytest::messages(errors), QStringList{"File " + path + " could not be opened for writing."});
        EXPECT_EQ(kvtest::readFile(path), original);
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }

    // A document never loaded has no path.
    errors.clear();
    BspJson unloaded(&errors);
    EXPECT_FALSE(unloaded.save());
    EXPECT_EQ(querytest::messages(errors), QStringList{"File  could not be opened for writing."});
}
