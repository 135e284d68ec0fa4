// The stand-in's diagrams: looked up by resource and type, read from files beside the device
// model, with tables computed from the design's state.
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "backend/kvdevicemodel.h"
#include "backend/kvservercore.h"
#include "backend/kvserverlog.h"
#include "tests/backend/kvdemocoretest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace velden::config_hw::server;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Builds on KvDemoCoreTest, which supplies the core serving the demo design. The constructor
// clears the inherited echo flag before any test body runs.
class StandInDiagrams : public KvDemoCoreTest
{
protected:
    StandInDiagrams() { echo = false; }

    // Collects the id of each entry in the top-level components array. Text that is not a JSON
    // object, including "{}", yields an empty list, which is how the cases below spell the empty
    // answer.
    static QStringList componentIds(const std::string &json)
    {
        QStringList ids;
        const QJsonArray components =
            QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("components").toArray();
        for (const QJsonValue &component : components)
            ids << component.toObject().value("id").toString();
        return ids;
    }

};

// Asks the core for a diagram by resource and type and compares the component ids it returns. An
// empty expected list means the empty answer: shapes "{}", motifs "[]" and empty tables. Matching
// on the type is exact, so Package and package differ, and an unknown device also gets "{}".
TEST_F(StandInDiagrams, LookupByResourceAndType)
{
    const QStringList pads = {"PAD1", "PAD2", "PAD3", "PAD4", "PAD5"};
    struct Case
    {
        const char *resource;
        const char *type;
        QStringList components; // empty: the "{}" answer
    };
    // The port diagrams hold only their own pads: PAD1 to PAD4 for Port 0 and PAD5 for Port 1. The
    // sar diagram answers sar[0] or an empty resource, but not uart[0].
    const std::vector<Case> cases = {
        {"", "Package", pads},
        {"port[0].pin[1]", "Package", pads}, // a diagram of no resources serves every one
        {"sar[0]", "sar", {"SAR"}},
        {"", "sar", {"SAR"}},                // an empty resource gets the type's diagram
        {"uart[0]", "sar", {}},              // the sar diagram lists its resources
        {"sar[0]", "block", {}},
        {"", "", {}},
        {"", "package", {}}, // letter case counts
        {"port[0].pin[2]", "Port 0", {"PAD1", "PAD2", "PAD3", "PAD4"}},
        {"port[1].pin[1]", "Port 1", {"PAD5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.resource) + "/" + c.type);
        const rpc::DiagramShapesAndText answer = core->diagram("dev0", c.resource, c.type, false);
        EXPECT_EQ(componentIds(answer.jsonShapes), c.components);
        // Only the empty answer is checked table by table. For a real diagram, the motifs only
        // need to parse as a JSON array.
        if (c.components.isEmpty()) {
            EXPECT_EQ(answer.jsonShapes, "{}");
            EXPECT_EQ(answer.jsonMotifs, "[]");
            EXPECT_TRUE(answer.shapeMap.empty() && answer.textMap.empty() && answer.hiddenShapes.empty());
        } else {
            EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(answer.jsonMotifs)).isArray());
        }
    }
    EXPECT_EQ(core->diagram("nodevice", "", "Package", false).jsonShapes, "{}");
}

// The Package diagram's shapeMap gives each pad a state taken from the demo design. Its
// parameterMap names the pin behind each pad, with pad5 mapping to port[1].pin[0], and no shape is
// hidden.
TEST_F(StandInDiagrams, PackageTablesFollowTheDesign)
{
    const rpc::DiagramShapesAndText answer = core->diagram("dev0", "", "Package", false);
    // P0.0 and P0.1 enabled, P0.2 not, P0.3 locked, pad 5 bonded to two disabled pins.
    EXPECT_EQ(answer.shapeMap, (std::map<std::string, std::string>{{"pad1", "padEnabled"},
                                                                   {"pad2", "padEnabled"},
                                                                   {"pad3", "padDisabled"},
                                                                   {"pad4", "padLocked"},
                                                                   {"pad5", "padDisabled"}}));
    EXPECT_EQ(answer.parameterMap.at("pad5"), "port[1].pin[0]");
    // Five entries, one per pad, so no pad is left without a pin.
    EXPECT_EQ(answer.parameterMap.size(), 5u);
    EXPECT_TRUE(answer.hiddenShapes.empty());
}

// Without routing data, the analog diagram hides the body and label of all four switches. When
// asked for sar[0] with routing data, it shows them and marks each switch closed or open according
// to whether its route is locked.
TEST_F(StandInDiagrams, AnalogSwitchesNeedRoutingData)
{
    // Compared as a vector, so hiddenShapes must come in exactly this order, which is sorted by
    // name.
    const std::vector<std::string> switchShapes = {"sw_amuxa_sar0_body", "sw_amuxa_sar0_label", "sw_p10_amuxa_body",
                                                   "sw_p10_amuxa_label", "sw_p11_amuxa_body", "sw_p11_amuxa_label",
                                                   "sw_vref_sar0_body",  "sw_vref_sar0_label"};
    const rpc::DiagramShapesAndText plain = core->diagram("dev0", "", "analog", false);
    EXPECT_EQ(plain.hiddenShapes, switchShapes);
    // The last argument asks for routing data; with it, nothing stays hidden.
    const rpc::DiagramShapesAndText routed = core->diagram("dev0", "sar[0]", "analog", true);
    EXPECT_TRUE(routed.hiddenShapes.empty());
    // The demo design locks the route, so its switches are closed.
    EXPECT_EQ(routed.shapeMap.at("sw_p10_amuxa_body"), "switchClosed");
    EXPECT_EQ(routed.shapeMap.at("sw_amuxa_sar0_body"), "switchClosed");
    // P1.0's pad is reported disabled even though its switch to the bus is closed.
    EXPECT_EQ(routed.shapeMap.at("p10_pad"), "padDisabled");
    EXPECT_EQ(routed.tooltipMap.at("sw_p10_amuxa_body"), "Switch P1.0 to analog bus A");
    const QStringList components = componentIds(routed.jsonShapes);
    EXPECT_TRUE(components.contains("sw_p10_amuxa") && components.contains("sw_amuxa_sar0"));
    // The routes without locks show their switches open.
    EXPECT_EQ(routed.shapeMap.at("sw_p11_amuxa_body"), "switchOpen");
    EXPECT_EQ(routed.shapeMap.at("sw_vref_sar0_body"), "switchOpen");
    // textMap is filled without routing data too, here with the title of the sar diagram for
    // sar[0].
    EXPECT_EQ(core->diagram("dev0", "sar[0]", "sar", false).textMap.at("sar_title"), "ADC 0");
}

// A library folder with a device model whose diagram names the file.
class DiagramFiles : public ::testing::Test
{
protected:
    // Creates the library layout inside a temporary folder: a readable diagram under
    // lib/devicemodels/diagrams, and a file outside lib whose content must not appear in any
    // error.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lib/devicemodels/diagrams")));
        write(QStringLiteral("lib/devicemodels/diagrams/ok.json"), R"({"shapes":[]})");
        write(QStringLiteral("outside.json"), R"({"secret":1})");
    }

    // An ASSERT failure here returns only from write, so the caller goes on. The QFile closes, and
    // so flushes, when it leaves scope.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Rewrites X1.xml with the given shapesFile each time and loads it from disk. Relative names
    // are resolved from lib/devicemodels, which is why diagrams/ok.json finds the file written in
    // SetUp.
    velden::config_toolkit::KvResultOrError<KvDeviceModel::Ptr> loadWith(const QString &shapesFile)
    {
        write(QStringLiteral("lib/devicemodels/X1.xml"),
              QStringLiteral(R"(<DeviceModel mpn="X1"><Core id="c0"/><Diagram type="t" shapesFile="%1"/></DeviceModel>)")
                  .arg(shapesFile)
                  .toUtf8());
        return KvDeviceModel::load(dir.filePath(QStringLiteral("lib/devicemodels/X1.xml")));
    }

    QTemporaryDir dir;
};

// A relative name under the model's folder is read. Five are refused: a path leaving lib, an
// absolute path, a symbolic link pointing outside, a file one byte over kMaxDiagramBytes, and a
// missing file. No refusal may echo the outside file's content.
TEST_F(DiagramFiles, OnlyFilesInsideTheLibraryAreRead)
{
    const auto ok = loadWith(QStringLiteral("diagrams/ok.json"));
    ASSERT_TRUE(ok) << ok.error().message().toStdString();
    EXPECT_EQ(ok.value()->findDiagram("", "t")->jsonShapes, R"({"shapes":[]})");

    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.json")),
                            dir.filePath(QStringLiteral("lib/devicemodels/diagrams/link.json"))));
    QFile big(dir.filePath(QStringLiteral("lib/devicemodels/diagrams/big.json")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize on the freshly opened file extends it with zero bytes, so nothing needs to be written
    // to make it too large.
    ASSERT_TRUE(big.resize(KvDeviceModel::kMaxDiagramBytes + 1));
    big.close();
    for (const QString &refused : {QStringLiteral("../../outside.json"), dir.filePath(QStringLiteral("outside.json")),
                                   QStringLiteral("diagrams/link.json"), QStringLiteral("diagrams/big.json"),
                                   QStringLiteral("diagrams/missing.json")}) {
        SCOPED_TRACE(refused.toStdString());
        const auto result = loadWith(refused);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().message().contains(QLatin1String("secret")));
    }
    // From lib/devicemodels, ../../ climbs to the temporary folder's root, where outside.json
    // lies, and the error must say the file is not inside the library folder.
    const auto outside = loadWith(QStringLiteral("../../outside.json"));
    EXPECT_TRUE(outside.error().message().contains(QLatin1String("not inside the library folder")))
        << outside.error().message().toStdString();
    // Parsed without folders, a model may name no file at all.
    EXPECT_FALSE(KvDeviceModel::parse(R"(<DeviceModel mpn="X1"><Diagram type="t" shapesFile="a.json"/></DeviceModel>)",
                                      QStringLiteral("m")));
}

} // namespace
