/*
 * Tests the studio views of the sample library and the XML schemas they must satisfy. The
 * SampleDeviceDb fixture creates the family view first, then the part view, which is given the
 * family view as its next view. The tests read parameters, features, capabilities,
 * provides/requires keys and profiles. They compare the profiles' resource patterns with the
 * Location elements in the model XML and use LogCapture to require that no development messages
 * are logged. Other tests validate every fixture view.xml and a generated large device against
 * studioViewSchemaSet, check each schema's targetNamespace, and run hand-written documents through
 * validateBuffer.
 */
#include "tests/common/kvlargedevice.h"
#include "tests/devicedb/kvstudioviewtestsupport.h"

#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::LogCapture;

namespace {

const QString kPart = QStringLiteral("VM0S32-QFN32");

QString sampleLibrary()
{
    return kvtest::fixturesDir() + QStringLiteral("/sample-library");
}

QString devicesFolder()
{
    return sampleLibrary() + QStringLiteral("/devices");
}

/// The location ids and categories of the stand-in's model of the sample part.
QList<std::pair<QString, QString>> modelLocations()
{
    // Collects the id and category of every Location element; a parse error fails the test, with
    // the reader's message attached.
    QFile file(sampleLibrary() + QStringLiteral("/devicemodels/") + kPart + QStringLiteral(".xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<std::pair<QString, QString>> locations;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Location")) {
            locations.append({reader.attributes().value(QLatin1String("id")).toString(),
                              reader.attributes().value(QLatin1String("category")).toString()});
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return locations;
}

QString readRootNamespaceOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return tessaly::zel::shared_toolkit::xml_utils::readRootNamespace(file, QString());
}

class SampleDeviceDb : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString family = devicesFolder() + QStringLiteral("/VM0S32");
        // The family view is created first because the part view receives its pointer as the view
        // to fall back to, which getNext later returns.
        familyView = createStudioView(family, nullptr, sampleLibrary(), true);
        partView = createStudioView(family + QLatin1Char('/') + kPart, familyView.get(), sampleLibrary(), true);
        // A failed ASSERT in SetUp stops the test before its body runs, so the bodies can use both
        // views without checks.
        ASSERT_NE(familyView, nullptr);
        ASSERT_NE(partView, nullptr);
    }

    std::unique_ptr<KvStudioView> familyView;
    std::unique_ptr<KvStudioView> partView;
};

TEST_F(SampleDeviceDb, PartAndFamilyAreMarked)
{
    // Returns the text of the <part> element that readNextStartElement reaches, or an empty string
    // if none is reached.
    const auto partText = [](const QString &folder) {
        QFile file(folder + QStringLiteral("/info.xml"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&file);
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("part"))
                return reader.readElementText();
        }
        return QString();
    };
    EXPECT_EQ(partText(devicesFolder() + QStringLiteral("/VM0S32")), QStringLiteral("false"));
    EXPECT_EQ(partText(devicesFolder() + QStringLiteral("/VM0S32/") + kPart), QStringLiteral("true"));
}

TEST_F(SampleDeviceDb, StudioViewsReadCleanly)
{
    // The capture starts before the getters run, so anything they log is checked at the end.
    LogCapture log;
    ASSERT_TRUE(partView->getParameters().has_value());
    EXPECT_EQ(partView->getParameters()->at(QStringLiteral("PartAvailability")), QStringLiteral("Active"));
    EXPECT_EQ(partView->getParameters()->at(QStringLiteral("Package")), QStringLiteral("QFN32"));
    EXPECT_EQ(partView->getExposedParameterKeys()->at(QStringLiteral("package")), QStringLiteral("Package"));
    // The part has no profiles of its own; the family view holds them, as the next test shows.
    EXPECT_FALSE(partView->getProfiles().has_value());
    ASSERT_EQ(partView->getNext(), familyView.get());

    EXPECT_EQ(familyView->getDeviceFeatures()->count(QStringLiteral("CM0P_PRESENT")), 1u);
    EXPECT_EQ(familyView->getDeviceCapabilities()->at(QStringLiteral("SAR_ADC")), (QStringList{"mcu", "analog"}));
    const KvCapabilityKeys &keys = *familyView->getProvidesRequires();
    EXPECT_EQ(keys.types, std::set<QString>{"mcu"});
    EXPECT_EQ(keys.provides, (std::set<QString>{"cm0p", "uart"}));
    EXPECT_EQ(keys.requires, std::set<QString>{"vm0-pdl"});
    // oneOfs is a list of alternative sets; here there is one set with two choices.
    EXPECT_EQ(keys.oneOfs, (std::vector<std::set<QString>>{{"armclang", "gcc"}}));
    EXPECT_TRUE(log.development().isEmpty()) << log.development().join('\n').toStdString();
}

TEST_F(SampleDeviceDb, OneProfilePerModelCategoryMatchingItsLocations)
{
    const auto &profiles = familyView->getProfiles();
    ASSERT_TRUE(profiles.has_value());
    QStringList names;
    for (const KvHwResourceCategoryEntry &entry : profiles->entries)
        names.append(entry.category.displayName);
    // The entries are in display order, the same order as the merged tabs in the category tests.
    EXPECT_EQ(names, (QStringList{"Clocks", "Pins", "Communication", "Timers", "Analog", "Memory", "Security"}));

    const auto locations = modelLocations();
    ASSERT_FALSE(locations.isEmpty());
    for (const auto &[id, category] : locations) {
        QString found;
        for (const KvHwResourceCategoryEntry &entry : profiles->entries) {
            // Each entry's resources is a regular expression, and the first entry whose pattern
            // matches claims the id, so entry order settles any overlap.
            if (entry.resources.match(id).hasMatch()) {
                found = entry.category.displayName;
                break;
            }
        }
        EXPECT_EQ(found, category) << id.toStdString();
    }
    // Index 4 is Analog and index 1 is Pins, following the name order checked above.
    const KvHwResourceCategory &analog = profiles->entries[4].category;
    EXPECT_EQ(analog.purpose, ANALOG);
    EXPECT_EQ(analog.diagrams.diagramForResource(QStringLiteral("sar[0]")), QStringLiteral("sar"));
    // Called with no resource, findDiagramForResource gives the category's default diagram.
    EXPECT_EQ(analog.diagrams.findDiagramForResource(), QStringLiteral("analog"));

    // Pins: a tab of its own with the package by default and a diagram per port.
    const KvHwResourceCategory &pins = profiles->entries[1].category;
    EXPECT_EQ(pins.purpose, NONE);
    EXPECT_EQ(pins.diagrams.findDiagramForResource(), QStringLiteral("Package"));
    const std::vector<std::pair<const char *, const char *>> diagramOf = {
        {"port[0]", "Port 0"}, {"port[0].pin[2]", "Port 0"}, {"port[1].pin[1]", "Port 1"}, {"port[7]", "Package"}};
    for (const auto &[resource, diagram] : diagramOf)
        EXPECT_EQ(pins.diagrams.diagramForResource(QString::fromLatin1(resource)), QString::fromLatin1(diagram))
            << resource;
}

/// Every view.xml under the folder.
QStringList viewXmlFiles(const QString &folder)
{
    QStringList files;
    // The search is recursive through subfolders; sorting keeps the order stable across file
    // systems.
    QDirIterator it(folder, {QStringLiteral("view.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

TEST(DeviceDbFixtures, EveryStudioViewIsValidAgainstItsSchema)
{
    // Only paths containing /studio/ are kept, and the fixture has exactly four of them.
    const QStringList files = viewXmlFiles(devicesFolder()).filter(QStringLiteral("/studio/"));
    ASSERT_EQ(files.size(), 4);
    for (const QString &path : files) {
        // Each view's root namespace must lie under the shared schema host, below "/xsd/".
        EXPECT_TRUE(readRootNamespaceOf(path).startsWith(deviceDbSchemaHost() + QStringLiteral("/xsd/")));
        const KvErrorInfo result = studioViewSchemaSet().validateFile(path);
        EXPECT_FALSE(result.isError()) << result.message().toStdString();
    }
}

TEST(DeviceDbFixtures, GeneratedLargeDeviceIsValidInBothVersions)
{
    QTemporaryDir dir;
    // The arguments {8, 16} show up below as 8 profile entries, 16 features and 1 + 2 * 8 = 17
    // parameters on the part.
    const kvtest::LargeDevice device = kvtest::writeLargeDevice(dir.path(), {8, 16});
    ASSERT_EQ(device.studioViews.size(), 2);
    QStringList namespaces;
    for (const QString &path : device.studioViews) {
        namespaces.append(readRootNamespaceOf(path));
        const KvErrorInfo result = studioViewSchemaSet().validateFile(path);
        EXPECT_FALSE(result.isError()) << result.message().toStdString();
    }
    // The two written views use different schema versions: the first v2, the second v1.
    EXPECT_EQ(namespaces, (QStringList{deviceDbSchemaNamespace(QLatin1String("kvstudioview_v2")),
                                       deviceDbSchemaNamespace(QLatin1String("kvstudioview_v1"))}));

    const auto family = createStudioView(device.familyFolder, nullptr, dir.path(), true);
    const auto part = createStudioView(device.partFolder, family.get(), dir.path(), true);
    // The capture begins after the views are built, so only messages logged by the getters are
    // checked.
    LogCapture log;
    EXPECT_EQ(part->getProfiles()->entries.size(), 8u);
    EXPECT_EQ(family->getDeviceFeatures()->size(), 16u);
    EXPECT_EQ(part->getParameters()->size(), 1u + 2 * 8);
    EXPECT_TRUE(log.development().isEmpty()) << log.development().join('\n').toStdString();
}

TEST(DeviceDbSchemas, EachSchemaNamespaceUsesTheSharedHost)
{
    // Makes the ":/dtd/" resources available before they are opened below.
    ensureDeviceDbSchemaResources();
    const struct
    {
        const char *resource;
        const char *name;
    } schemas[] = {{"kvstudioview_v1.xsd", "kvstudioview_v1"},
                   {"kvstudioview_v2.xsd", "kvstudioview_v2"},
                   {"kvstudiouddviewarch_v1.xsd", "kvstudiouddviewarch_v1"},
                   {"kvstudiouddviewdie_v1.xsd", "kvstudiouddviewdie_v1"},
                   {"kvdatawoundings_v1.xsd", "kvdatawounding_v1"},
                   {"kvdatamemories_v1.xsd", "kvdatamemories_v1"}};
    for (const auto &schema : schemas) {
        const QString path = QStringLiteral(":/dtd/") + QLatin1String(schema.resource);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << schema.resource;
        QXmlStreamReader reader(&file);
        // The first start element is the schema root, which carries targetNamespace.
        ASSERT_TRUE(reader.readNextStartElement());
        EXPECT_EQ(reader.attributes().value(QLatin1String("targetNamespace")).toString(),
                  deviceDbSchemaNamespace(QLatin1String(schema.name)))
            << schema.resource;
    }
}

TEST(DeviceDbSchemas, UddKindsValidateTheirRoots)
{
    // Builds "<root xmlns=\"namespace\" " followed by body; body supplies the rest of the root's
    // attributes and closes the document. For example, ("kvdatawounding_v1", "Parameters",
    // "xml_version=\"1\"/>") gives an empty Parameters root.
    const auto document = [](const char *schema, const QByteArray &root, const QByteArray &body) {
        return "<" + root + " xmlns=\"" + deviceDbSchemaNamespace(QLatin1String(schema)).toUtf8() + "\" " + body;
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"ArchComplete",
         document("kvstudiouddviewarch_v1", "View",
                  R"(xml_version="1"><Connectivity location="ip"/><Wounding/><PinResourceType value="pin"/>
                  <HasUserControllableMcu value="true"/><Profiles><Profile displayName="A" fileName="a"
                  description="d" evalPriority="1" displayPriority="2" resources="a"/></Profiles></View>)"),
         true},
        {"ArchWithoutWounding",
         document("kvstudiouddviewarch_v1", "View",
                  R"(xml_version="1"><Connectivity/><PinResourceType/><Profiles/></View>)"),
         false},
        {"ArchWithoutXmlVersion",
         document("kvstudiouddviewarch_v1", "View",
                  R"(><Connectivity/><Wounding/><PinResourceType/><Profiles/></View>)"),
         false},
        {"DieFiles",
         document("kvstudiouddviewdie_v1", "View",
                  R"(xml_version="2"><Files><Clocks visPath="a" semPath="b" ipPath="c"/><Module name="m" path="p"/>
                  <Module name="n" path="q"/><Svd path="s"/></Files></View>)"),
         true},
        {"DieWithoutFiles", document("kvstudiouddviewdie_v1", "View", R"(xml_version="2"/>)"), false},
        {"WoundingParameters",
         document("kvdatawounding_v1", "Parameters", R"(xml_version="1"><Param name="a" value="b"/></Parameters>)"),
         true},
        {"WoundingParametersEmpty", document("kvdatawounding_v1", "Parameters", R"(xml_version="1"/>)"), false},
        {"V2WithProfile2",
         document("kvstudioview_v2", "View",
                  R"(><Profiles><Profile2 displayName="A" fileName="a" description="d" evalPriority="1"
                  displayPriority="2" resources="a"/></Profiles></View>)"),
         false},
        {"V1WithProfile2",
         document("kvstudioview_v1", "View",
                  R"(><Profiles><Profile2 displayName="A" fileName="a" description="d" evalPriority="1"
                  displayPriority="2" resources="a"><Diagrams/><Includes/><Diagrams/></Profile2></Profiles></View>)"),
         true},
        {"V2PadTypeModuleRejected",
         document("kvstudioview_v2", "View",
                  R"(><PadTypes><PadType value="M" category="MODULE"/></PadTypes></View>)"),
         false},
    };
    for (const auto &c : cases) {
        // The root namespace is read from the same bytes, so it decides which schema validates
        // each buffer; the temporary reader lives until the full expression ends.
        const KvErrorInfo result = studioViewSchemaSet().validateBuffer(
            c.bytes, QStringLiteral("case.xml"),
            tessaly::zel::shared_toolkit::xml_utils::readRootNamespace(*std::make_unique<QXmlStreamReader>(c.bytes),
                                                                      QString()));
        // Passes when validity matches the case's expectation, and prints the validator's message
        // otherwise.
        EXPECT_EQ(!result.isError(), c.valid) << c.name << ": " << result.message().toStdString();
    }
}

} // namespace
