/*
 * Exercises the lodra view reader: picking a lodra folder under a part folder, reading its
 * view.xml into cores, data-file paths, modules and custom data locations, handling schema
 * namespaces with or without validation, loading named data files lazily, and keeping named paths
 * inside the device libraries. Most tests build a throwaway library with LodraLibrary, write a
 * view.xml made by lodraXml, create the view with createLodraView, and then check the getters.
 * They also check the messages LogCapture collects, both in its development list and in its list
 * of warnings on "LOCAL".
 */
#include "toolkit/devicedb/kvlodraview.h"

#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/kvhwmpcs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;
using kvdevicedbtest::LogCapture;

namespace {

/// A lodra view.xml: root element, its schema's namespace (none when empty) and extra root attributes.
QByteArray lodraXml(const QByteArray &body, const char *schema = "kvlodraview_v1", const QByteArray &root = "View",
                    const QByteArray &rootAttributes = QByteArray())
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root;
    // An empty schema string leaves out the xmlns attribute entirely, which is how the "no
    // namespace" cases are built.
    if (*schema)
        xml += " xmlns=\"" + deviceDbSchemaNamespace(QLatin1String(schema)).toUtf8() + "\"";
    if (!rootAttributes.isEmpty())
        xml += ' ' + rootAttributes;
    return xml + ">\n" + body + "\n</" + root + ">\n";
}

// A valid features data file with one feature, used where a named data file must load
// successfully.
const QByteArray kFeatures = R"(<?xml version="1.0"?>
<DeviceFeatures xmlns="http://schemas.tessaly.example/xsd/kvdatafeatures_v1" xml_version="1">
  <Feature name="CM4_CMSE_PRESENT" types="mcu"/>
</DeviceFeatures>
)";

/// A library folder in a temporary folder with one part whose lodra view the test writes.
class LodraLibrary
{
public:
    // m_root can be built from m_dir here only because m_dir is declared first and so is
    // constructed first. Only the part folder is made; each test creates the lodra folders it
    // needs.
    LodraLibrary() : m_root(m_dir.path() + QStringLiteral("/library")) { QDir().mkpath(partFolder()); }

    const QString &root() const { return m_root; }
    QString partFolder() const { return m_root + QStringLiteral("/part"); }
    QString viewFolder(const QString &name = QStringLiteral("lodra")) const
    {
        return partFolder() + QLatin1Char('/') + name;
    }
    // Paths are joined without normalising, so expected values such as
    // file("../../shared/mpc.kvdata") keep their ".." parts.
    QString file(const QString &name) const { return viewFolder() + QLatin1Char('/') + name; }
    // A sibling of the library root inside the same temporary folder, so it lies outside the
    // device libraries.
    QString outside() const { return m_dir.path() + QStringLiteral("/outside"); }

    void writeView(const QByteArray &bytes, const QString &name = QStringLiteral("lodra")) const
    {
        kvtest::writeFile(viewFolder(name) + QStringLiteral("/view.xml"), bytes);
    }
    void writeData(const QString &name, const QByteArray &bytes) const { kvtest::writeFile(file(name), bytes); }

    // Writes view.xml into the default "lodra" folder and reads it with the library root as the
    // only device library.
    std::unique_ptr<KvLodraView> view(const QByteArray &bytes, bool validate = false) const
    {
        writeView(bytes);
        return createLodraView(partFolder(), nullptr, validate, {m_root});
    }

private:
    // The temporary folder and everything written into it live as long as this object.
    QTemporaryDir m_dir;
    QString m_root;
};

TEST(KvLodraView, TakesTheHighestLodraFolderUpToVersionFour)
{
    struct Case
    {
        QStringList folders;
        QStringList withoutViewXml;
        QString chosen; // empty: no view
    } cases[] = {
        {{"lodra", "lodra_4.2", "lodra_5.0"}, {}, "lodra_4.2"},
        {{"lodra_5.0"}, {}, QString()},
        {{"lodra"}, {}, "lodra"},
        {{"lodra", "lodra_4.0.1.7", "lodra_3.9"}, {}, "lodra_4.0.1.7"},
        {{"lodra", "lodra_4.2"}, {"lodra_4.2"}, QString()},
        {{"Lodra", "lodra_x", "lodra_4"}, {}, QString()},
        {{}, {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folders.join(' ').toStdString());
        LodraLibrary library;
        for (const QString &folder : c.folders) {
            // Listed folders are created empty, so the choice is shown to depend on folder names
            // and not on whether a view.xml can be read.
            if (c.withoutViewXml.contains(folder))
                QDir().mkpath(library.viewFolder(folder));
            else
                library.writeView(lodraXml("<Cores/>"), folder);
        }
        LogCapture log;
        // No library list is passed here; choosing a folder does not depend on one.
        const auto view = createLodraView(library.partFolder(), nullptr, false);
        if (c.chosen.isEmpty()) {
            EXPECT_EQ(view, nullptr);
        } else {
            ASSERT_NE(view, nullptr);
            // getFolder answers an absolute path, so the expectation is normalised through QDir.
            EXPECT_EQ(view->getFolder(), QDir(library.viewFolder(c.chosen)).absolutePath());
        }
        // Choosing a folder, or finding none, logs nothing on either channel.
        EXPECT_TRUE(log.development().isEmpty());
        EXPECT_TRUE(log.localWarnings().isEmpty());
    }
}

TEST(KvLodraView, NamespacesAndValidation)
{
    const QByteArray viewBody = "<Cores><Core type=\"CortexM4\" count=\"1\"/></Cores>";
    // Die documents use the root "Files" and carry xml_version; the cases below show that the die
    // schema rejects a document without it.
    const QByteArray dieBody = "<Cores><Core type=\"CortexM4\" count=\"1\"/></Cores><Clocks file=\"clk\"/>";
    // Module is refused by the die v1 schema and accepted by v2.
    const QByteArray dieModule = dieBody + "<Module name=\"m\" file=\"m.xml\"/>";
    // A Core define attribute is refused by the die v2 schema and accepted by v3.
    const QByteArray dieCoreDefine = "<Cores><Core type=\"CortexM4\" count=\"1\" define=\"X\"/></Cores>";
    const QByteArray version = "xml_version=\"1\"";
    // The cases show that without validation an unknown or missing namespace is still read, with
    // one development message and no warning. With validation the same document is not read, the
    // message says no schema file was found, and one warning is logged.
    struct Case
    {
        const char *name;
        QByteArray document;
        bool validate;
        bool read;           // the Cores element was read
        QString development; // part of a logged message; empty: nothing logged
        bool warned;         // a warning on "LOCAL"
    } cases[] = {
        {"view v1", lodraXml(viewBody), true, true, {}, false},
        {"view v1 unvalidated", lodraXml(viewBody), false, true, {}, false},
        {"die v1", lodraXml(dieBody, "kvlodraviewdie_v1", "Files", version), true, true, {}, false},
        {"die v1 with a module", lodraXml(dieModule, "kvlodraviewdie_v1", "Files", version), true, false,
         "schema validation failed", true},
        {"die v1 with a module unvalidated", lodraXml(dieModule, "kvlodraviewdie_v1", "Files", version), false, true,
         {}, false},
        {"die v2 with a module", lodraXml(dieModule, "kvlodraviewdie_v2", "Files", version), true, true, {}, false},
        {"die v2 with a define", lodraXml(dieCoreDefine, "kvlodraviewdie_v2", "Files", version), true, false,
         "schema validation failed", true},
        {"die v3 with a define", lodraXml(dieCoreDefine, "kvlodraviewdie_v3", "Files", version), true, true, {}, false},
        {"die without version", lodraXml(dieBody, "kvlodraviewdie_v3", "Files"), true, false,
         "schema validation failed", true},
        {"die without version unvalidated", lodraXml(dieBody, "kvlodraviewdie_v3", "Files"), false, true, {}, false},
        {"view in the die namespace", lodraXml(viewBody, "kvlodraviewdie_v1"), true, false, "schema validation failed",
         true},
        {"unknown namespace", lodraXml(viewBody, "kvlodraview_v7"), false, true,
         "Unsupported lodra view.xml schema version (xmlns) 'http://schemas.tessaly.example/xsd/kvlodraview_v7'.",
         false},
        {"unknown namespace validated", lodraXml(viewBody, "kvlodraview_v7"), true, false,
         "Cannot find schema file for xmlns=http://schemas.tessaly.example/xsd/kvlodraview_v7.", true},
        {"no namespace", lodraXml(viewBody, ""), false, true, "Unsupported lodra view.xml schema version (xmlns) ''.",
         false},
        {"no namespace validated", lodraXml(viewBody, ""), true, false, "Cannot find schema file for xmlns=.", true},
        {"unvalidated die names Memories", lodraXml(viewBody, "kvlodraviewdie_v1", "Files", version), false, true, {},
         false},
    };
    // A large view is validated on a second thread while it is read: the same answers.
    for (const qsizetype padding : {qsizetype(0), qsizetype(40 * 1024)})
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(padding);
        LodraLibrary library;
        LogCapture log;
        QByteArray document = c.document;
        // lastIndexOf("</") finds the root's closing tag, because lodraXml ends with it. The
        // padding comment is therefore placed inside the root element. A padding of 0 inserts
        // "<!---->", which changes nothing in the expected answers.
        document.insert(document.lastIndexOf("</"), "<!--" + QByteArray(padding, 'x') + "-->");
        const auto view = library.view(document, c.validate);
        // A view object exists even when validation fails or the namespace is unknown; only its
        // content is missing.
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getCores().has_value(), c.read);
        if (c.read)
            EXPECT_EQ(view->getCores()->at(0).type, QStringLiteral("CortexM4"));
        const QStringList development = log.development();
        if (c.development.isEmpty()) {
            EXPECT_TRUE(development.isEmpty()) << development.join('\n').toStdString();
        } else {
            // filter matches substrings, so at least one message must contain the expected text.
            EXPECT_FALSE(development.filter(c.development).isEmpty()) << development.join('\n').toStdString();
            // Every development message names the full view.xml path.
            for (const QString &message : development) {
                EXPECT_TRUE(message.contains(library.viewFolder() + QStringLiteral("/view.xml")))
                    << message.toStdString();
            }
        }
        // Exactly one "LOCAL" warning comes with each validation failure; an unvalidated unknown
        // namespace logs to development only.
        EXPECT_EQ(log.localWarnings().size(), c.warned ? 1 : 0);
    }
}

TEST(KvLodraView, ValidationErrorsNameFileLineAndColumn)
{
    LodraLibrary library;
    LogCapture log;
    // This Core has no type, which the schema rejects; the unvalidated CoreAttributes case shows
    // the same element reads fine without validation.
    const auto view = library.view(lodraXml("<Cores><Core count=\"1\"/></Cores>"), true);
    EXPECT_FALSE(view->getCores().has_value());
    ASSERT_EQ(log.localWarnings().size(), 1);
    EXPECT_TRUE(log.localWarnings()[0].contains(library.viewFolder() + QStringLiteral("/view.xml(3,")))
        << log.localWarnings()[0].toStdString();
}

TEST(KvLodraView, ALargeInvalidViewLogsOnlyItsValidationProblem)
{
    // Read while validated; what the read found, also its problems, goes with the invalid view.
    LodraLibrary library;
    LogCapture log;
    // Unvalidated, the Module path escaping the library would log its own "lies outside" problem.
    // Here that problem is dropped together with everything else the read found, leaving only the
    // validation failure.
    const auto view = library.view(lodraXml("<Cores><Core count=\"1\"/></Cores><Module name=\"m\" "
                                            "file=\"../../../outside/m.xml\"/><!--"
                                            + QByteArray(40 * 1024, 'x') + "-->"),
                                   true);
    EXPECT_FALSE(view->getCores().has_value());
    EXPECT_FALSE(view->getModules().has_value());
    ASSERT_EQ(log.development().size(), 1) << log.development().join('\n').toStdString();
    EXPECT_TRUE(log.development()[0].contains(QStringLiteral("schema validation failed")));
    // The single development message is also the single "LOCAL" warning.
    EXPECT_EQ(log.localWarnings(), log.development());
}

TEST(KvLodraView, NamesTheDataFiles)
{
    LodraLibrary library;
    // Each file attribute has ".kvdata" appended and is resolved against the lodra folder, while
    // the Module file is used as written. Unknown elements are ignored, including a file attribute
    // on them and on their children.
    const auto view = library.view(lodraXml(R"(
  <Clocks file="clk"/><DSIs file="dsi"/><Interrupts file="irq"/><IPs file="ips"/><Memories file="mem"/>
  <Mpc file="mpc"/><Pins file="pins"/><Triggers file="trig"/><AmuxBus file="amux"/><Features file="feat"/>
  <Module name="m" file="mod.xml"/><ProtectionRegions file="pr"/>
  <Unknown file="u"><Deeper file="d"/></Unknown>)"));
    // Pointers to the getters that return a const optional path, each paired with the file name
    // expected in the lodra folder.
    const std::pair<const std::optional<QString> &(KvLodraView::*)(), const char *> files[] = {
        {&KvLodraView::getClocksFile, "clk.kvdata"},   {&KvLodraView::getDsisFile, "dsi.kvdata"},
        {&KvLodraView::getInterruptsFile, "irq.kvdata"}, {&KvLodraView::getIpsFile, "ips.kvdata"},
        {&KvLodraView::getMemoriesFile, "mem.kvdata"}, {&KvLodraView::getMpcFile, "mpc.kvdata"},
        {&KvLodraView::getPinsFile, "pins.kvdata"},    {&KvLodraView::getTriggersFile, "trig.kvdata"},
        {&KvLodraView::getAmuxBusFile, "amux.kvdata"}, {&KvLodraView::getFeaturesFile, "feat.kvdata"},
    };
    for (const auto &[getter, name] : files) {
        SCOPED_TRACE(name);
        const std::optional<QString> &path = (view.get()->*getter)();
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, library.file(QLatin1String(name)));
    }
    EXPECT_EQ(view->getModules(), (KvLodraView::ModuleMap{{"m", library.file("mod.xml")}}));
    // With no Cores element the answer is nullopt, unlike an empty Cores element, which gives an
    // empty list (see CoreAttributes).
    EXPECT_FALSE(view->getCores().has_value());
    EXPECT_FALSE(view->getCustomDataLocations().has_value());

    const auto bare = library.view(lodraXml("<Clocks/>"));
    // A Clocks element without a file attribute still names a file: an empty name plus the suffix,
    // giving "<lodra folder>/.kvdata".
    EXPECT_EQ(bare->getClocksFile(), library.file(".kvdata"));
    EXPECT_FALSE(bare->getModules().has_value());
    EXPECT_FALSE(bare->getPinsFile().has_value());
}

TEST(KvLodraView, RepeatedElements)
{
    LodraLibrary library;
    const auto view = library.view(lodraXml(R"(
  <Cores><Core type="CortexM0p" count="1"/></Cores>
  <Module name="a" file="first.xml"/><Clocks file="first"/>
  <Module name="a" file="second.xml"/><Module name="b" file="b.xml"/><Clocks file="second"/>
  <Cores><Core type="CortexM7" count="2"/><Core type="CortexM4" count="1"/></Cores>)"));
    // For a repeated module name the first entry stays: "a" keeps first.xml and second.xml is
    // dropped.
    EXPECT_EQ(view->getModules(), (KvLodraView::ModuleMap{{"a", library.file("first.xml")}, {"b", library.file("b.xml")}}));
    // For a repeated data-file element the last one wins.
    EXPECT_EQ(view->getClocksFile(), library.file("second.kvdata"));
    ASSERT_TRUE(view->getCores().has_value());
    // A later Cores element replaces the earlier one instead of adding to it, so one M0p core
    // gives way to the two cores of the second element.
    ASSERT_EQ(view->getCores()->size(), 2u);
    EXPECT_EQ(view->getCores()->at(0).type, QStringLiteral("CortexM7"));
    EXPECT_EQ(view->getCores()->at(1).type, QStringLiteral("CortexM4"));
}

TEST(KvLodraView, CustomDataLocationsInOrder)
{
    // Empty or missing locations are skipped, and duplicates are kept in document order. Child
    // elements are ignored. When no location is left, the answer is nullopt rather than an empty
    // list.
    struct Case
    {
        QByteArray body;
        std::optional<QStringList> locations;
    } cases[] = {
        {R"(<CustomData location="a.xml"/><CustomData location=""/><CustomData/><CustomData location="sub/b.xml"><X/></CustomData><CustomData location="a.xml"/>)",
         QStringList{"a.xml", "sub/b.xml", "a.xml"}},
        {R"(<CustomData location=""/><CustomData/>)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        LodraLibrary library;
        const auto view = library.view(lodraXml(c.body));
        // Each expected location is resolved against the lodra folder, just as the view resolves
        // it.
        std::optional<QStringList> expected;
        if (c.locations) {
            expected.emplace();
            for (const QString &location : *c.locations)
                expected->append(library.file(location));
        }
        EXPECT_EQ(view->getCustomDataLocations(), expected);
    }
}

TEST(KvLodraView, CoreAttributes)
{
    // The KvHwCore fields are type, count, displayName, define and default index. A missing define
    // falls back to defaultCoreDefine(type), while an empty one stays empty. A missing displayName
    // falls back to type, while an empty one stays empty. A non-numeric count, or 4294967296,
    // which does not fit in 32 bits, reads 0, but " 3" reads 3. A missing default-index gives
    // nullopt, and "one" gives 0.
    struct Case
    {
        QByteArray core;
        KvHwCore expected;
    } cases[] = {
        {R"(<Core type="CortexM33" count="2"/>)", {"CortexM33", 2, "CortexM33", "CM33", std::nullopt}},
        {R"(<Core type="CortexM33" count="2" define=""/>)", {"CortexM33", 2, "CortexM33", "", std::nullopt}},
        {R"(<Core type="CortexM33" count="1" displayName="" define="SEC"/>)", {"CortexM33", 1, "", "SEC", std::nullopt}},
        {R"(<Core type="cortexm0plus" count="x" displayName="M0+"/>)", {"cortexm0plus", 0, "M0+", "CM0P", std::nullopt}},
        {R"(<Core type="CortexM4" count="4294967296" default-index="1"/>)", {"CortexM4", 0, "CortexM4", "CM4", 1}},
        {R"(<Core type="CortexM4" count=" 3" default-index="one"/>)", {"CortexM4", 3, "CortexM4", "CM4", 0}},
        {R"(<Core count="1"/>)", {"", 1, "", "", std::nullopt}},
    };
    LodraLibrary library;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.core.toStdString());
        // The NotACore sibling is ignored, which is why exactly one core is expected.
        const auto view = library.view(lodraXml("<Cores>" + c.core + "<NotACore type=\"CortexM7\" count=\"1\"/></Cores>"));
        ASSERT_TRUE(view->getCores().has_value());
        ASSERT_EQ(view->getCores()->size(), 1u);
        const KvHwCore &core = view->getCores()->front();
        EXPECT_EQ(core, c.expected) << core.type.toStdString() << ' ' << core.count << ' '
                                    << core.displayName.toStdString() << ' ' << core.define.toStdString();
    }

    // An empty Cores element gives a present but empty list.
    const auto empty = library.view(lodraXml("<Cores/>"));
    ASSERT_TRUE(empty->getCores().has_value());
    EXPECT_TRUE(empty->getCores()->empty());
}

TEST(KvLodraView, DefaultCoreDefines)
{
    // Matching ignores case, and "cortexm0plus" also maps to CM0P. A trailing letter is dropped
    // ("CortexM4F" gives CM4), and "CortexM35P" is expected to give CM3. Types that are not
    // matched, including "CortexM85", a type with a prefix, and the empty string, come back
    // unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"CortexM0p", "CM0P"},   {"cortexm0plus", "CM0P"}, {"CORTEXM0P", "CM0P"}, {"CortexM0", "CM0"},
        {"CortexM23", "CM23"},   {"CortexM33", "CM33"},    {"CortexM35P", "CM3"}, {"CortexM3", "CM3"},
        {"CortexM55", "CM55"},   {"CortexM4F", "CM4"},     {"CortexM7", "CM7"},   {"CortexM85", "CortexM85"},
        {"CortexM", "CortexM"}, {"ArmCortexM4", "ArmCortexM4"}, {"", ""},
    };
    for (const auto &[type, define] : cases)
        EXPECT_EQ(defaultCoreDefine(QLatin1String(type)), QLatin1String(define)) << type;
}

TEST(KvLodraView, GettersLoadOnceAndKeepTheAnswer)
{
    LodraLibrary library;
    library.writeData("features.kvdata", kFeatures);
    // The root element is never closed, so parsing this file fails.
    library.writeData("broken.kvdata", "<DeviceFeatures xml_version=\"1\"><Feature name=\"A\"/>");
    const auto view = library.view(lodraXml(R"(<Features file="features"/><Mpc file="broken"/>)"));

    // The lookup tells whether the view named a file, what error loading produced, and the loaded
    // data.
    const KvLodraLookup<KvHwFeatures> first = view->getFeatures();
    EXPECT_TRUE(first.named);
    EXPECT_TRUE(first.error.isSuccess());
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(first.data->features.at(QStringLiteral("CM4_CMSE_PRESENT")), QStringList{"mcu"});
    // Asked again after the file is gone: the same record.
    QFile::remove(library.file("features.kvdata"));
    // Comparing pointers shows the first loaded record is kept and the deleted file is never read
    // again.
    EXPECT_EQ(view->getFeatures().data, first.data);

    const auto failed = view->getMpcs();
    EXPECT_TRUE(failed.named);
    // A parse failure has code -1, and its message starts with the data file path and "(" for its
    // position.
    EXPECT_EQ(failed.error.code(), -1);
    EXPECT_TRUE(failed.error.message().startsWith(library.file("broken.kvdata") + QStringLiteral("(")))
        << failed.error.message().toStdString();
    EXPECT_EQ(failed.data, nullptr);
    // A good file in its place is not read: the failure stays.
    library.writeData("broken.kvdata", "<MemoryProtection/>");
    const auto again = view->getMpcs();
    // The failure is remembered: rewriting the file with valid content does not change the answer.
    EXPECT_EQ(again.error.message(), failed.error.message());
    EXPECT_EQ(again.data, nullptr);

    const auto memories = view->getMemories();
    // A file the view never named is not an error: named is false, the error reports success, and
    // data is null.
    EXPECT_FALSE(memories.named);
    EXPECT_EQ(memories.error.message(), QStringLiteral("Success!"));
    EXPECT_EQ(memories.data, nullptr);
}

TEST(KvLodraView, NamedButMissingFileFailsOnce)
{
    LodraLibrary library;
    const auto view = library.view(lodraXml(R"(<Memories file="memories"/>)"), true);
    const auto missing = view->getMemories();
    EXPECT_TRUE(missing.named);
    // A missing file gives "path: " with no position, unlike parse errors, which add
    // "(line,column".
    EXPECT_TRUE(missing.error.message().startsWith(library.file("memories.kvdata") + QStringLiteral(": ")));
    EXPECT_EQ(missing.data, nullptr);
}

TEST(KvLodraView, UnreadableViewXmlAnswersNothing)
{
    struct Case
    {
        const char *name;
        // An empty string here is a real empty file; the folder flag is what turns view.xml into a
        // directory.
        QByteArray bytes; // written as view.xml; a folder of that name when empty and not text
        bool folder;
        QString message; // part of the one logged problem
    } cases[] = {
        {"a folder", {}, true, QStringLiteral("/view.xml: ")},
        {"empty", "", false, QStringLiteral("/view.xml(1,")},
        {"not XML", "this is not XML", false, QStringLiteral("/view.xml(1,")},
        {"only a declaration", "<?xml version=\"1.0\"?>\n", false, QStringLiteral("/view.xml(")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LodraLibrary library;
        if (c.folder)
            QDir().mkpath(library.viewFolder() + QStringLiteral("/view.xml"));
        else
            library.writeView(c.bytes);
        LogCapture log;
        // Whatever went wrong, a view object is still returned; all its answers are empty or
        // unnamed.
        const auto view = createLodraView(library.partFolder(), nullptr, false, {library.root()});
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->getCores().has_value());
        EXPECT_FALSE(view->getCustomDataLocations().has_value());
        EXPECT_FALSE(view->getMemories().named);
        EXPECT_FALSE(view->getMpcs().named);
        EXPECT_FALSE(view->getFeatures().named);
        EXPECT_TRUE(view->getFeatures().error.isSuccess());
        ASSERT_EQ(log.development().size(), 1) << log.development().join('\n').toStdString();
        EXPECT_TRUE(log.development()[0].contains(c.message)) << log.development()[0].toStdString();
        // The one problem is logged both for development and as the single "LOCAL" warning.
        EXPECT_EQ(log.localWarnings(), log.development());
    }
}

TEST(KvLodraView, KeepsWhatWasReadBeforeAnError)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        QString message;
    } cases[] = {
        {"malformed", lodraXml("<Cores><Core type=\"CortexM4\" count=\"1\"/></Cores><Clocks file=\"c\"/><Broken></View>"),
         QStringLiteral("/view.xml(3,")},
        {"wrong root", "<Other><Cores/></Other>", QStringLiteral("/view.xml(1,7): Unrecognized element Other")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LodraLibrary library;
        LogCapture log;
        const auto view = library.view(c.document);
        EXPECT_EQ(view->getCores().has_value(), QByteArray(c.name) == "malformed");
        EXPECT_EQ(view->getClocksFile().has_value(), QByteArray(c.name) == "malformed");
        ASSERT_EQ(log.localWarnings().size(), 1);
        EXPECT_TRUE(log.localWarnings()[0].contains(c.message)) << log.localWarnings()[0].toStdString();
    }
}

TEST(KvLodraView, NamedFilesStayInsideTheLibraries)
{
    LodraLibrary library;
    QDir().mkpath(library.outside());
    kvtest::writeFile(library.outside() + QStringLiteral("/secret.kvdata"), kFeatures);
    QDir().mkpath(library.viewFolder());
    // A symbolic link inside the lodra folder that points outside; a path through it must be
    // rejected even though it looks relative and local.
    ASSERT_TRUE(QFile::link(library.outside(), library.file("escape")));
    const QByteArray outside = library.outside().toUtf8();
    LogCapture log;
    // Rejected: "../../../outside" climbs from lodra to part to library to the temporary folder;
    // an absolute outside path; the "escape" link; the first Module; the first CustomData.
    // Accepted: an absolute path inside the root and "../../shared", which stays inside the
    // library root.
    const auto view = library.view(lodraXml(R"(
  <Features file="../../../outside/secret"/>
  <Clocks file=")" + outside + R"(/clocks"/>
  <Pins file="escape/pins"/>
  <Memories file=")" + library.root().toUtf8() + R"(/shared/memories"/>
  <Mpc file="../../shared/mpc"/>
  <Module name="m" file="../../../outside/m.xml"/>
  <Module name="m" file="m.xml"/>
  <CustomData location="escape/c.xml"/>
  <CustomData location="c.xml"/>)"));

    EXPECT_FALSE(view->getFeaturesFile().has_value());
    EXPECT_FALSE(view->getFeatures().named);
    EXPECT_FALSE(view->getClocksFile().has_value());
    EXPECT_FALSE(view->getPinsFile().has_value());
    EXPECT_EQ(view->getMemoriesFile(), library.root() + QStringLiteral("/shared/memories.kvdata"));
    EXPECT_EQ(view->getMpcFile(), library.file("../../shared/mpc.kvdata"));
    // The rejected module does not claim the name "m", so the later valid entry for "m" is kept.
    EXPECT_EQ(view->getModules(), (KvLodraView::ModuleMap{{"m", library.file("m.xml")}}));
    EXPECT_EQ(view->getCustomDataLocations(), QStringList{library.file("c.xml")});

    const QStringList problems = log.development();
    // Five problems: Features, Clocks, Pins, the first Module and the escaping CustomData.
    ASSERT_EQ(problems.size(), 5) << problems.join('\n').toStdString();
    for (const QString &problem : problems) {
        // Each problem names view.xml with the position of the offending element.
        EXPECT_TRUE(problem.startsWith(library.viewFolder() + QStringLiteral("/view.xml("))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("lies outside the device libraries"))) << problem.toStdString();
    }
    // Once per file on "LOCAL".
    EXPECT_EQ(log.localWarnings(), QStringList{problems.front()});
}

TEST(KvLodraView, WithoutLibrariesThePartFolderBounds)
{
    LodraLibrary library;
    // Without a library list, the part folder is the bound. "../common" from the lodra folder
    // stays inside the part folder, while "../../other" leaves it.
    library.writeView(lodraXml(R"(<Clocks file="../common/clocks"/><Pins file="../../other/pins"/>)"));
    LogCapture log;
    const auto view = createLodraView(library.partFolder(), nullptr, false);
    EXPECT_EQ(view->getClocksFile(), library.file("../common/clocks.kvdata"));
    EXPECT_FALSE(view->getPinsFile().has_value());
    EXPECT_EQ(log.localWarnings().size(), 1);
}

TEST(KvLodraView, ChainAndMemberwiseViews)
{
    LodraLibrary library;
    // A view built from Members takes its values directly, without reading any view.xml in the
    // folder.
    KvLodraView::Members members;
    members.cores = std::vector<KvHwCore>{{"CortexM4", 1, "M4", "CM4", 0}};
    members.featuresFile = library.file("features.kvdata");
    library.writeData("features.kvdata", kFeatures);
    KvLodraView parent(library.viewFolder(), nullptr, true, members);
    // Nothing is read from the folder: it has no view.xml.
    LogCapture log;
    EXPECT_EQ(parent.getCores(), members.cores);
    EXPECT_FALSE(parent.getClocksFile().has_value());
    // The data file named in Members is loaded on request just as if it had been read from
    // view.xml.
    EXPECT_NE(parent.getFeatures().data, nullptr);
    EXPECT_TRUE(log.development().isEmpty());

    library.writeView(lodraXml("<Cores/>"));
    // A child keeps the parent pointer it was given, and getParentView answers it unchanged.
    KvLodraView child(library.viewFolder(), &parent, false);
    EXPECT_EQ(child.getParentView(), &parent);
    EXPECT_EQ(parent.getParentView(), nullptr);
}

} // namespace
