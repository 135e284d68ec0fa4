/*
 * Tests KvStudioView creation, lazy loading, logging and optional schema validation.
 * createStudioView returns null unless a studio folder holding view.xml exists, and it only
 * records the view folder and the next view. view.xml is read once, on the first getter call.
 * After that every getter answers from what that read produced, even if the file later changes or
 * the read failed. Problems go to the development log and some also to local warnings, so most
 * tests create LogCapture after the view to catch only messages from reading. The presentation
 * file and qspi.xml are handled apart from view.xml.
 */
#include "tests/devicedb/kvstudioviewtestsupport.h"

#include "shared/xmlschemaset.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::LogCapture;
using kvdevicedbtest::StudioViewFolder;
using kvdevicedbtest::viewXml;

namespace {

TEST(CreateStudioView, NoViewWithoutStudioFolderOrViewXml)
{
    StudioViewFolder library;
    LogCapture log;
    QDir().mkpath(library.partFolder());
    // With only the part folder there is no studio folder, so the result is null.
    EXPECT_EQ(createStudioView(library.partFolder(), nullptr, library.root(), false), nullptr);
    QDir().mkpath(library.viewFolder());
    // An empty studio folder without view.xml still gives null, and nothing is logged.
    EXPECT_EQ(createStudioView(library.partFolder(), nullptr, library.root(), false), nullptr);
    EXPECT_TRUE(log.development().isEmpty());
    EXPECT_TRUE(log.localWarnings().isEmpty());
}

TEST(CreateStudioView, KeepsFolderAndNextViewAndReadsNothing)
{
    StudioViewFolder library;
    // A view in a separate folder, used only as the next view of the one under test.
    const auto outer = library.view(viewXml(""), false, QStringLiteral("family"));
    // The content is not XML, yet nothing is logged, because creation does not read the file.
    kvtest::writeFile(library.partFolder() + QStringLiteral("/studio_5.2/view.xml"), "not even XML");
    QDir().mkpath(library.viewFolder());
    LogCapture log;
    const auto view = createStudioView(library.partFolder(), outer.get(), library.root(), false);
    ASSERT_NE(view, nullptr);
    // The folder chosen is the one that actually holds view.xml.
    EXPECT_EQ(view->getViewFolder(), library.partFolder() + QStringLiteral("/studio_5.2"));
    EXPECT_EQ(view->getNext(), outer.get());
    EXPECT_TRUE(log.development().isEmpty());
}

struct LoadCase
{
    const char *name;
    QByteArray bytes;
    QString expectedLog; // "%1" is the path of view.xml; empty: nothing logged
    // Whether the same single message must also appear as a local warning.
    bool expectLocalWarning;
};

class StudioViewLoad : public testing::TestWithParam<LoadCase>
{
};

// Three getters are called, but exactly one message may be logged, because the single read sets
// every member at once.
TEST_P(StudioViewLoad, LogsOnceAndLeavesMembersEmpty)
{
    const LoadCase &c = GetParam();
    StudioViewFolder library;
    const auto view = library.view(c.bytes);
    ASSERT_NE(view, nullptr);
    LogCapture log;
    EXPECT_FALSE(view->getParameters().has_value());
    EXPECT_FALSE(view->getProfiles().has_value());
    EXPECT_FALSE(view->getDeviceFeatures().has_value());
    // replace is used so that an empty expectation stays empty and means "nothing logged".
    const QString expected = QString(c.expectedLog).replace(QLatin1String("%1"), library.viewXmlPath());
    if (expected.isEmpty()) {
        EXPECT_TRUE(log.development().isEmpty()) << log.development().join('\n').toStdString();
    } else {
        EXPECT_EQ(log.development(), QStringList{expected});
    }
    EXPECT_EQ(log.localWarnings(), c.expectLocalWarning ? QStringList{expected} : QStringList());
}

// Positions read as (line,column). The declaration ends with a newline, so the premature end is at
// (2,0). In "<<View/>" the second '<' gives column 2.
const LoadCase kLoadCases[] = {
    {"Empty", "", "%1(1,0): Premature end of document.", true},
    {"DeclarationOnly", "<?xml version=\"1.0\"?>\n", "%1(2,0): Premature end of document.", true},
    {"BrokenBeforeFirstElement", "<<View/>", "%1(1,2): Expected '?', '!', or '[a-zA-Z]', but got '<'.", true},
    {"UnknownRoot", "<Device xmlns=\"http://schemas.tessaly.example/xsd/kvstudioview_v2\"><Parameters/></Device>",
     "%1(1,67): Unrecognized element Device", true},
    {"EmptyView", viewXml(""), "", false},
};

// Names each instantiated test after its case, for example Cases/StudioViewLoad.Empty.
INSTANTIATE_TEST_SUITE_P(Cases, StudioViewLoad, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

TEST(StudioViewLoad, MissingViewXmlIsLoggedWithItsPath)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(""));
    // The file is removed after creation, so the failure surfaces at the first getter. The message
    // starts with the path and ": ".
    QFile::remove(library.viewXmlPath());
    LogCapture log;
    EXPECT_FALSE(view->getParameters().has_value());
    ASSERT_EQ(log.development().size(), 1);
    EXPECT_TRUE(log.development().first().startsWith(library.viewXmlPath() + QStringLiteral(": ")));
    EXPECT_EQ(log.localWarnings(), log.development());
}

TEST(StudioViewLoad, ReadsOnceEvenAfterFailure)
{
    StudioViewFolder library;
    const auto view = library.view("");
    LogCapture log;
    EXPECT_FALSE(view->getParameters().has_value());
    // The rewrite is not seen, because the failed first read is never repeated, and no second
    // message is logged.
    library.writeView(viewXml("<Parameters><Param name=\"a\" value=\"1\"/></Parameters>"));
    EXPECT_FALSE(view->getParameters().has_value());
    EXPECT_FALSE(view->getDeviceCategory().has_value());
    EXPECT_EQ(log.development().size(), 1);

    const auto good = library.view(viewXml("<Parameters><Param name=\"a\" value=\"1\"/></Parameters>"),
                                   false, QStringLiteral("other"));
    ASSERT_TRUE(good->getParameters().has_value());
    // A successful read is also kept: "b" never appears and "a" stays.
    library.writeView(viewXml("<Parameters><Param name=\"b\" value=\"2\"/></Parameters>"),
                      QStringLiteral("other"));
    EXPECT_EQ(good->getParameters()->count(QStringLiteral("a")), 1u);
    EXPECT_EQ(good->getParameters()->count(QStringLiteral("b")), 0u);
}

// With a Parameters root only Param elements are taken, and a DeviceCategory inside it is ignored.
TEST(StudioViewLoad, ParametersRootFillsParametersOnly)
{
    StudioViewFolder library;
    const auto view = library.view("<Parameters xmlns=\"http://schemas.tessaly.example/xsd/kvdatawounding_v1\" "
                                   "xml_version=\"7\"><Param name=\"FLASH_KB\" value=\"32\"/>"
                                   "<DeviceCategory>mcu</DeviceCategory></Parameters>");
    LogCapture log;
    ASSERT_TRUE(view->getParameters().has_value());
    EXPECT_EQ(*view->getParameters(), (std::map<QString, QString>{{"FLASH_KB", "32"}}));
    EXPECT_FALSE(view->getDeviceCategory().has_value());
    EXPECT_FALSE(view->getProfiles().has_value());
    EXPECT_TRUE(log.development().isEmpty());
}

// An unknown or missing namespace is logged once to the development log, but the whole document is
// still read. It is not a local warning.
TEST(StudioViewLoad, UnknownOrMissingNamespaceIsLoggedAndReadAll)
{
    const struct
    {
        QByteArray root;
        QString xmlns;
    } cases[] = {{"<View xmlns=\"urn:other\">", "urn:other"}, {"<View>", ""}};
    for (const auto &c : cases) {
        StudioViewFolder library;
        const auto view = library.view(c.root + "<DeviceCategory>mcu</DeviceCategory></View>");
        LogCapture log;
        ASSERT_TRUE(view->getDeviceCategory().has_value());
        EXPECT_EQ(*view->getDeviceCategory(), QStringLiteral("mcu"));
        EXPECT_EQ(log.development(),
                  QStringList{QStringLiteral("Unsupported studio view.xml schema version (xmlns) '%1'. %2")
                                  .arg(c.xmlns, library.viewXmlPath())});
        EXPECT_TRUE(log.localWarnings().isEmpty());
    }
}

TEST(StudioViewLoad, EveryStudioNamespacePassesTheVersionCheck)
{
    for (const char *schema : {"kvstudioview_v1", "kvstudioview_v2", "kvstudiouddviewarch_v1",
                               "kvstudiouddviewdie_v1", "kvdatawounding_v1"}) {
        EXPECT_TRUE(studioViewSchemaSet().hasSchemaFor(kvdevicedbtest::deviceDbSchemaNamespace(QLatin1String(schema))))
            << schema;
    }
    // Version 1 maps to the v1 schema. Versions 2 and above map to v2, as 7 shows.
    EXPECT_EQ(studioViewSchemaPath(1), QStringLiteral(":/dtd/kvstudioview_v1.xsd"));
    EXPECT_EQ(studioViewSchemaPath(2), QStringLiteral(":/dtd/kvstudioview_v2.xsd"));
    EXPECT_EQ(studioViewSchemaPath(7), QStringLiteral(":/dtd/kvstudioview_v2.xsd"));
}

TEST(StudioViewLoad, ReaderErrorKeepsWhatWasReadBefore)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml("<Parameters><Param name=\"a\" value=\"1\"/></Parameters>\n"
                                           "<PadTypes><PadType value=\"VDD\" category=\"gpio\"/></PadTypes>\n"
                                           "<DeviceCategory>mcu</DeviceCategory>"));
    LogCapture log;
    ASSERT_TRUE(view->getParameters().has_value());
    EXPECT_EQ(view->getParameters()->size(), 1u);
    EXPECT_FALSE(view->getDeviceCategory().has_value());
    const QString expected = library.viewXmlPath() + QStringLiteral("(4,48): Unrecognized pad type category gpio");
    EXPECT_EQ(log.development(), QStringList{expected});
    EXPECT_EQ(log.localWarnings(), QStringList{expected});
}

TEST(StudioViewLoad, MalformedDocumentReportsPositionOnce)
{
    StudioViewFolder library;
    // DeviceCategory comes before the broken element, so it is kept. Parameters stay empty and
    // exactly one warning with the position is logged.
    const auto view = library.view(viewXml("<DeviceCategory>mcu</DeviceCategory>\n<Broken>"));
    LogCapture log;
    EXPECT_EQ(*view->getDeviceCategory(), QStringLiteral("mcu"));
    EXPECT_FALSE(view->getParameters().has_value());
    ASSERT_EQ(log.localWarnings().size(), 1);
    EXPECT_TRUE(log.localWarnings().first().startsWith(library.viewXmlPath() + QStringLiteral("(5,")))
        << log.localWarnings().first().toStdString();
}

// The second argument of library.view turns validation on. Without it the Profile missing fileName
// is taken silently; with it one local warning names the missing attribute.
TEST(StudioViewValidation, OffByDefaultOnWhenAsked)
{
    // A Profile without its required attributes: the reader takes it, the schema does not.
    const QByteArray bytes = viewXml("<Profiles><Profile displayName=\"Pins\" resources=\"pin.*\"/></Profiles>");
    StudioViewFolder library;
    {
        const auto view = library.view(bytes, false);
        LogCapture log;
        ASSERT_TRUE(view->getProfiles().has_value());
        EXPECT_TRUE(log.localWarnings().isEmpty());
    }
    {
        const auto view = library.view(bytes, true);
        LogCapture log;
        ASSERT_TRUE(view->getProfiles().has_value());
        EXPECT_EQ(view->getProfiles()->entries.size(), 1u);
        ASSERT_EQ(log.localWarnings().size(), 1);
        const QString warning = log.localWarnings().first();
        EXPECT_TRUE(warning.contains(library.viewXmlPath() + QStringLiteral("(3,58): missing required attribute")))
            << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("fileName"))) << warning.toStdString();
    }
}

TEST(StudioViewValidation, ProblemOfTheValidationComesFirstForSmallAndLargeViews)
{
    // A large view is validated while it is read; what is logged, and in which order, stays.
    const QByteArray body = "<Profiles><Profile displayName=\"Pins\" resources=\"pin.*\"/></Profiles>"
                            "<Wounding location=\"../../../outside/w.xml\"/>";
    // The padding sits inside an XML comment, so only the file size changes. Both sizes must log
    // the same two messages in the same order.
    for (const qsizetype padding : {qsizetype(0), qsizetype(300 * 1024)}) {
        StudioViewFolder library;
        const auto view = library.view(viewXml(body + "<!--" + QByteArray(padding, 'x') + "-->"), true);
        LogCapture log;
        ASSERT_TRUE(view->getProfiles().has_value());
        const QStringList logged = log.development();
        ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
        EXPECT_TRUE(logged.at(0).contains(QStringLiteral("(3,58): missing required attribute"))) << padding;
        EXPECT_TRUE(logged.at(1).contains(QStringLiteral("lies outside the device libraries"))) << padding;
        // Only the validation problem becomes a local warning; the outside-libraries message stays
        // in the development log.
        EXPECT_EQ(log.localWarnings(), QStringList{logged.at(0)});
    }
}

TEST(StudioViewValidation, ValidViewAndUnknownNamespace)
{
    StudioViewFolder library;
    {
        const auto view = library.view(viewXml("<DeviceCategory>mcu</DeviceCategory>"), true);
        LogCapture log;
        EXPECT_TRUE(view->getDeviceCategory().has_value());
        EXPECT_TRUE(log.development().isEmpty()) << log.development().join('\n').toStdString();
    }
    {
        // With validation on, the unknown namespace is reported at (1,24), the end of the
        // 24-character start tag <View xmlns="urn:other">.
        const auto view = library.view("<View xmlns=\"urn:other\">\n  <DeviceCategory>mcu</DeviceCategory></View>", true);
        LogCapture log;
        EXPECT_TRUE(view->getDeviceCategory().has_value());
        EXPECT_EQ(log.localWarnings(),
                  QStringList{library.viewXmlPath()
                              + QStringLiteral("(1,24): Cannot find schema file for xmlns=urn:other.")});
    }
}

TEST(StudioViewPresentation, ReadsLinesApartFromViewXml)
{
    StudioViewFolder library;
    const auto view = library.view("");
    // The presentation file is split on newlines, keeping empty lines, so "first\n\nthird" gives
    // three entries. The empty view.xml is never read.
    kvtest::writeFile(library.viewFolder() + QStringLiteral("/presentation"), "first\n\nthird");
    LogCapture log;
    ASSERT_TRUE(view->getPresentation().has_value());
    EXPECT_EQ(*view->getPresentation(), (QStringList{"first", "", "third"}));
    EXPECT_TRUE(log.development().isEmpty()); // view.xml not read

    const auto other = library.view(viewXml(""), false, QStringLiteral("other"));
    // A missing presentation file is logged once with its path.
    EXPECT_FALSE(other->getPresentation().has_value());
    ASSERT_EQ(log.development().size(), 1);
    EXPECT_TRUE(log.development().first().startsWith(library.viewFolder(QStringLiteral("other"))
                                                     + QStringLiteral("/presentation: ")));
    // The file created now is not seen, because the failed read is kept.
    kvtest::writeFile(library.viewFolder(QStringLiteral("other")) + QStringLiteral("/presentation"), "late");
    EXPECT_FALSE(other->getPresentation().has_value());
}

// Unlike the other members, the qspi.xml path is checked on every call. It is empty, then the path
// once the file exists, then empty again after removal.
TEST(StudioViewQspiFile, OnlyWhileTheFileExists)
{
    StudioViewFolder library;
    const auto view = library.view(viewXml(""));
    EXPECT_TRUE(view->getQspiFile().isEmpty());
    const QString path = library.viewFolder() + QStringLiteral("/qspi.xml");
    kvtest::writeFile(path, "<KvDevice/>");
    EXPECT_EQ(view->getQspiFile(), path);
    QFile::remove(path);
    EXPECT_TRUE(view->getQspiFile().isEmpty());
}

TEST(StudioViewMembers, MemberWiseConstructorReadsNothing)
{
    KvStudioView::Members members;
    members.deviceCategory = QStringLiteral("mcu");
    // The paths do not exist, and no read is attempted.
    KvStudioView view(QStringLiteral("/nonexistent/studio"), nullptr, QStringLiteral("/nonexistent"), false,
                      std::move(members));
    LogCapture log;
    EXPECT_EQ(*view.getDeviceCategory(), QStringLiteral("mcu"));
    // Members left unset in the struct stay empty instead of being loaded.
    EXPECT_FALSE(view.getParameters().has_value());
    EXPECT_TRUE(log.development().isEmpty());
}

} // namespace
