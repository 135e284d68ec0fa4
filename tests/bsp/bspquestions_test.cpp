// The template's component and define sets as questions, the files of chosen options, and the
// answers recorded in "bsp.mk" together with the chosen options' files.
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "tests/common/testutils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using velden::config_toolkit::BspDeviceInfo;
using velden::config_toolkit::BspFileMap;
using velden::config_toolkit::BspQuestion;

namespace {

// Records template "kit" at version 1.10. As TemplateVersionFor shows, the package's own
// registered version is chosen, so the kit-1.10 sources are the ones used.
const QByteArray kProps = R"({"core": {"id": "b"}, "opt": {"props": {"template": {"id": "kit", "version": "1.10"}}}})";

// The family parameter decides which template branch a device gets. In the fixture, M1 is alpha
// and M2 is beta.
BspDeviceInfo device(const QString &family)
{
    BspDeviceInfo info;
    info.parameters = {{"family", family}};
    info.templateId = "kit";
    return info;
}

/// A package over the fixture template "kit" in two versions; M1 of family alpha, M2 of beta.
class QuestionFixture
{
public:
    explicit QuestionFixture(const QByteArray &makefile = "DEVICE:=M1\nADDITIONAL_DEVICES:=M2\n") : model(errors)
    {
        bsp = writeBsp(temp.path(), "Q", makefile, kProps);
        loaded = model.loadBsp(QDir(bsp), QString(), QString());
        // The empty second argument gives no name sets. Only the device records matter for the
        // questions.
        model.setDeviceData({{"M1", device("alpha")}, {"M2", device("beta")}}, {});
        model.addTemplate("kit", "1.9", templateFolder("kit-1.9").absolutePath());
        // Both versions are registered so the tests can show the package's recorded 1.10 is chosen
        // over any other.
        model.addTemplate("kit", "1.10", templateFolder("kit-1.10").absolutePath());
    }

    QList<BspQuestion> questions()
    {
        QList<BspQuestion> list;
        // The return value is ignored. Callers check the number of questions they get back
        // instead.
        model.templateQuestions({"M1"}, list);
        return list;
    }

    // Absolute path of a file in kit-1.10's src folder, matching how the expected file maps print
    // their sources.
    QString source(const QString &name) const { return templateFolder("kit-1.10").absoluteFilePath("src/" + name); }

    QTemporaryDir temp;
    QueryAPIErrorList errors;
    ConfigProbe model;
    QString bsp;
    bool loaded = false;
};

/// "c:display" or "d:display" per question, joined by "|".
QString describeQuestions(const QList<BspQuestion> &questions)
{
    QStringList parts;
    for (const BspQuestion &question : questions)
        parts.append((question.isComponentSet ? "c:" : "d:") + question.display + question.answer);
    return parts.join('|');
}

TEST(TemplateQuestions, ListsTheFirstMpnsSets)
{
    QuestionFixture fixture;
    ASSERT_TRUE(fixture.loaded) << texts(fixture.errors).join('\n').toStdString();
    BspQuestion earlier;
    earlier.display = "earlier";
    QList<BspQuestion> questions{earlier};
    // Questions are appended to the list that is passed in, so "earlier" stays first. A default
    // BspQuestion is expected to print as a component set.
    ASSERT_TRUE(fixture.model.templateQuestions({"M1", "M2"}, questions)) << texts(fixture.errors).join('\n').toStdString();
    EXPECT_EQ(describeQuestions(questions), "c:earlier|c:USB stack|c:Display|c:Touch|d:Debug");
    const BspQuestion &usb = questions.at(1);
    EXPECT_EQ(usb.description, "Device or host");
    EXPECT_TRUE(usb.required);
    ASSERT_EQ(usb.options.size(), 2);
    EXPECT_TRUE(usb.options.first().isDefault);
    // Each line is a destination, '=', then the absolute source. The USB option brings both
    // shared.h and its own file.
    EXPECT_EQ(describe(usb.options.first().files),
              "shared.h=" + fixture.source("usb_shared.h") + "\nusb/device.c=" + fixture.source("usb_device.c"));

    // M2 first: only its own template branch counts.
    QList<BspQuestion> second;
    // Only the first MPN's family selects the branch. M2, being beta, gets only Display and Touch.
    ASSERT_TRUE(fixture.model.templateQuestions({"M2", "M1"}, second));
    EXPECT_EQ(describeQuestions(second), "c:Display|c:Touch");
    EXPECT_TRUE(fixture.errors.isEmpty());
}

TEST(TemplateQuestions, Failures)
{
    QuestionFixture fixture;
    ASSERT_TRUE(fixture.loaded);
    QList<BspQuestion> questions{BspQuestion{}};
    EXPECT_FALSE(fixture.model.templateQuestions({}, questions));
    EXPECT_EQ(texts(fixture.errors), QStringList{"No MPNs specified."});
    fixture.errors.clear();
    // One unknown MPN anywhere in the list fails the call. The error is followed by the two
    // template hints, and the existing questions are left as they were.
    EXPECT_FALSE(fixture.model.templateQuestions({"M9", "M1"}, questions));
    EXPECT_EQ(texts(fixture.errors),
              QStringList({"Device M9 not found.", "This most commonly happens when using an older BSP template.",
                           "Upgrading the BSP template will usually fix this."}));
    EXPECT_EQ(questions.size(), 1);

    QueryAPIErrorList errors;
    ConfigProbe unloaded(errors);
    EXPECT_FALSE(unloaded.templateQuestions({"M1"}, questions));
    EXPECT_EQ(texts(errors), QStringList{"The BSP must be loaded first."});
}

TEST(TemplateQuestions, SelectedOptionFilesAndOffers)
{
    QuestionFixture fixture;
    ASSERT_TRUE(fixture.loaded);
    const QList<BspQuestion> questions = fixture.questions();
    ASSERT_EQ(questions.size(), 4);
    struct Case
    {
        const char *name;
        QList<QString> components;
        QList<QString> defines;
        QString expected;
    };
    // LCD comes after USB_DEVICE both in the component list and in the question order. So its
    // shared.h replaces the USB one, while each option's own file is kept.
    const Case cases[] = {
        {"nothing chosen", {}, {}, ""},
        {"a later option wins a destination", {"USB_DEVICE", "LCD"}, {},
         "lcd/lcd.c=" + fixture.source("lcd.c") + "\nshared.h=" + fixture.source("lcd_shared.h")
             + "\nusb/device.c=" + fixture.source("usb_device.c")},
        {"a component name among the components only", {"X"}, {}, ""},
        {"the same name among the defines", {}, {"X"}, "x.h=" + fixture.source("x_define.h")},
        {"a define name among the components contributes nothing", {}, {"LCD"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(ConfigProbe::selectedOptionFiles(questions, c.components, c.defines)), c.expected);
    }
    // Offers are matched by exact name across all questions, components and defines alike. The
    // lowercase "lcd" does not match, and an empty question list offers nothing.
    EXPECT_TRUE(ConfigProbe::questionsOfferOption("X", questions));
    EXPECT_TRUE(ConfigProbe::questionsOfferOption("LEVEL", questions));
    EXPECT_FALSE(ConfigProbe::questionsOfferOption("lcd", questions));
    EXPECT_FALSE(ConfigProbe::questionsOfferOption("LCD", {}));
}

TEST(TemplateQuestions, AnswersReplaceOptionsAndTheirFiles)
{
    QuestionFixture fixture("DEVICE:=M1\nADDITIONAL_DEVICES:=M2\nBSP_COMPONENTS:=USB_DEVICE LCD\n");
    ASSERT_TRUE(fixture.loaded);
    // The package starts with the files of the options already in its makefile, copied from the
    // 1.10 sources.
    kvtest::writeFile(fixture.bsp + "/usb/device.c", readBytes(fixture.source("usb_device.c")));
    kvtest::writeFile(fixture.bsp + "/shared.h", readBytes(fixture.source("usb_shared.h")));
    kvtest::writeFile(fixture.bsp + "/lcd/lcd.c", readBytes(fixture.source("lcd.c")));
    const QList<BspQuestion> questions = fixture.questions();

    // USB_DEVICE becomes USB_HOST at the end of the list, LCD stays, Touch is unanswered, LEVEL is new.
    ASSERT_TRUE(fixture.model.setQuestionAnswers(questions, {"USB_HOST", "LCD", "", "LEVEL"}))
        << texts(fixture.errors).join('\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(readBytes(fixture.bsp + "/bsp.mk")),
              "DEVICE:=M1\nADDITIONAL_DEVICES:=M2\nBSP_COMPONENTS:=LCD USB_HOST\nBSP_DEFINES:=LEVEL\n");
    EXPECT_FALSE(QFileInfo::exists(fixture.bsp + "/usb/device.c"));
    EXPECT_EQ(readBytes(fixture.bsp + "/usb/host.c"), "usb host 1.10\n");
    EXPECT_EQ(readBytes(fixture.bsp + "/lcd/lcd.c"), "lcd 1.10\n");
    EXPECT_EQ(readBytes(fixture.bsp + "/shared.h"), "// shared from lcd\n") << "the display option's file came back";
    EXPECT_TRUE(fixture.errors.isEmpty()) << texts(fixture.errors).join('\n').toStdString();

    // Empty answers remove the options the makefile held, and their files.
    ASSERT_TRUE(fixture.model.setQuestionAnswers(questions, {"", "", "", ""}));
    EXPECT_EQ(QString::fromUtf8(readBytes(fixture.bsp + "/bsp.mk")),
              "DEVICE:=M1\nADDITIONAL_DEVICES:=M2\nBSP_COMPONENTS:=\nBSP_DEFINES:=\n");
    // Only the two package files are left at the top level. The shared.h of the removed options is
    // gone as well.
    EXPECT_EQ(QDir(fixture.bsp).entryList(QDir::Files).join(','), "bsp.mk,props.json");
    EXPECT_FALSE(QFileInfo::exists(fixture.bsp + "/usb/host.c"));
    EXPECT_FALSE(QFileInfo::exists(fixture.bsp + "/lcd/lcd.c"));
    EXPECT_TRUE(fixture.errors.isEmpty()) << texts(fixture.errors).join('\n').toStdString();
}

TEST(TemplateQuestions, AnswerCounts)
{
    struct Case
    {
        const char *name;
        int answers;
        bool ok;
        QStringList errors;
    };
    const Case cases[] = {
        {"no answers: the makefile is written unchanged", 0, true, {}},
        {"more answers than questions", 5, false, {"5 answers were given to 4 questions."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The CRLF endings and repeated spaces make the byte comparison fail on any rewrite that
        // normalises the text.
        const QByteArray makefile = "DEVICE:=M1\r\nBSP_COMPONENTS:=LCD   USB_DEVICE\r\n";
        QuestionFixture fixture(makefile);
        ASSERT_TRUE(fixture.loaded);
        const QList<BspQuestion> questions = fixture.questions();
        const QString makefilePath = fixture.bsp + "/bsp.mk";
        const QStringList lines = fixture.model.makefileLines;
        QList<QString> answers;
        for (int i = 0; i < c.answers; ++i)
            answers.append("USB_HOST");
        // Neither case touches anything: not the makefile in memory, not the file on disk, and no
        // option files are written.
        EXPECT_EQ(fixture.model.setQuestionAnswers(questions, answers), c.ok);
        EXPECT_EQ(texts(fixture.errors), c.errors);
        EXPECT_EQ(fixture.model.makefileLines, lines);
        EXPECT_EQ(readBytes(makefilePath), makefile);
        EXPECT_EQ(QDir(fixture.bsp).entryList(QDir::Files).join(','), "bsp.mk,props.json");
    }
}

TEST(TemplateQuestions, FailedFileUpdateStopsBeforeTheWrite)
{
    QuestionFixture fixture;
    ASSERT_TRUE(fixture.loaded);
    BspQuestion question;
    question.display = "Broken";
    // The source is absent, so copying this option's file fails.
    question.options.append({"A", QString(), "A", false, {{"a.c", fixture.temp.path() + "/missing.c"}}});
    EXPECT_FALSE(fixture.model.setQuestionAnswers({question}, {"A"}));
    EXPECT_EQ(texts(fixture.errors).value(0), "The file " + fixture.temp.path() + "/missing.c did not exist.");
    // Index 2 is the line after the two fixture lines. The answer reaches the lines in memory
    // before the file update fails, but bsp.mk on disk is never written.
    EXPECT_EQ(fixture.model.makefileLines.value(2), "BSP_COMPONENTS:=A") << "changed in memory";
    EXPECT_EQ(readBytes(fixture.bsp + "/bsp.mk"), "DEVICE:=M1\nADDITIONAL_DEVICES:=M2\n");
}

TEST(TemplateQuestions, QueryLayerModel)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "Q", "DEVICE:=M1\n", kProps);
    QueryAPIErrorList errors;
    QueryProbe model(errors, nullptr);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    const QDir folder = templateFolder("kit-1.10");
    model.templateDir = folder;
    QList<BspQuestion> questions;
    // A query-layer model with no template document fails before it looks up any device.
    EXPECT_FALSE(model.templateQuestions({"M1"}, questions));
    EXPECT_EQ(texts(errors), QStringList{"No template data was set."});

    errors.clear();
    model.templateJson = std::make_shared<tessaly::zel::zelqueryapi::TemplateJson>(folder.absoluteFilePath("props.json"));
    EXPECT_FALSE(model.templateQuestions({"M1"}, questions));
    // Unlike the configuration model, the query layer adds no template hints to this error.
    EXPECT_EQ(texts(errors), QStringList{"Device did not contain parameter family"}) << "no hints";
    errors.clear();
    model.deviceParameters.insert("M1", {{"family", "alpha"}});
    ASSERT_TRUE(model.templateQuestions({"M1"}, questions));
    EXPECT_EQ(describeQuestions(questions), "c:USB stack|c:Display|c:Touch|d:Debug");
    // The query layer keeps sources relative, as the template lists them. The next part shows they
    // are resolved against templateDir when used.
    EXPECT_EQ(questions.first().options.first().files.value("usb/device.c"), "src/usb_device.c") << "as written";

    // Sources resolve against the template folder; a failed update does not end the answers.
    BspQuestion broken;
    broken.options.append({"B", QString(), "B", false, {{"b.c", "src/missing.c"}}});
    questions.prepend(broken);
    // Two answers to five questions is allowed. B's unreadable source is reported, but the call
    // still returns true, and both the makefile and USB_HOST's file are written.
    EXPECT_TRUE(model.setQuestionAnswers(questions, {"B", "USB_HOST"}));
    EXPECT_EQ(texts(errors), QStringList{"The template file " + folder.absoluteFilePath("src/missing.c")
                                         + " could not be read."});
    EXPECT_EQ(readBytes(bsp + "/bsp.mk"), "DEVICE:=M1\nBSP_COMPONENTS:=B USB_HOST\n");
    EXPECT_EQ(readBytes(bsp + "/usb/host.c"), "usb host 1.10\n");
}

} // namespace
