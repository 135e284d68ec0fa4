/*
 * Tests the clipboard form of a personality. personalityToMimeData writes its editable parameters
 * under two MIME formats, each named by a prefix plus the template id; the second format puts a
 * magic number and the instance id ahead of the same QDataStream map. KvPersonalityClipboardData
 * reads such data back and prefers the second format, while personalityTemplateIdFromMimeData
 * takes the id from the format names alone. Helpers write either byte layout by hand, so reader
 * tests can feed exact, foreign or damaged bytes; each refusal is a std::domain_error with one
 * message.
 */
#include "toolkit/design/kvpersonalityclipboard.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"
#include "toolkit/design/kvpersonality.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Format name prefixes: a template id follows the "=" in each full name, and the empty entry uses
// the first prefix bare.
const QString kV1 = QStringLiteral("application/orvane-personality;id=");
const QString kV2 = QStringLiteral("application/orvane-personality-v2;id=");

// The type is cast straight to rpc::ParamType::type, and editable decides whether a copy keeps the
// parameter.
struct ParamSpec
{
    std::string id;
    std::string value;
    bool editable;
    int type;
};

// Builds an rpc record with id "p" and every parameter visible, and calls value() on the
// conversion, so each caller relies on it succeeding. An empty instanceId leaves that field unset.
KvPersonality personality(const std::string &templateId, const std::string &instanceId,
                          const std::vector<ParamSpec> &params)
{
    rpc::Personality p;
    p.__set_id("p");
    rpc::PersonalityTemplate t;
    t.__set_id(templateId);
    p.__set_personalityTemplate(t);
    std::vector<rpc::Param> list;
    for (const ParamSpec &spec : params) {
        rpc::Param param;
        param.__set_id(spec.id);
        param.__set_value(spec.value);
        param.__set_visible(true);
        param.__set_editable(spec.editable);
        param.__set_type(static_cast<rpc::ParamType::type>(spec.type));
        list.push_back(param);
    }
    p.__set_parameters(list);
    if (!instanceId.empty())
        p.__set_instanceId(instanceId);
    return personalityFromRpc(p).value();
}

QByteArray hex(const char *text)
{
    // Spaces are dropped first so expected bytes can be written in groups: "00000001 00000008"
    // yields eight bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::unique_ptr<QMimeData> mime(const QList<QPair<QString, QByteArray>> &formats)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto &format : formats)
        data->setData(format.first, format.second);
    return data;
}

// A failed read is recorded as a non-fatal failure, and whatever the map already holds is still
// returned.
QMap<QString, QVariant> readV1(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    QMap<QString, QVariant> values;
    EXPECT_TRUE(readPersonalityClipboardParameters(stream, values));
    return values;
}

// Takes the magic as an argument so a test can write a number the reader must refuse.
QByteArray v2Bytes(qint32 magic, const QString &instanceId, const QMap<QString, QVariant> &values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kPersonalityClipboardStreamVersion);
    stream << magic << instanceId << values;
    return bytes;
}

// Writes only the bare map, at the stream's default version.
QByteArray v1Bytes(const QMap<QString, QVariant> &values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << values;
    return bytes;
}

} // namespace

TEST(KvPersonalityClipboard, CopyWritesBothFormatsInTheirByteLayout)
{
    const KvPersonality source = personality("uart-2.1", "u0", {{"baud", "9600", true, rpc::ParamType::STRING}});
    const std::unique_ptr<QMimeData> data(personalityToMimeData(source));

    ASSERT_EQ(data->formats(), QStringList({kV1 + "uart-2.1", kV2 + "uart-2.1"}));

    // count, key "baud", QVariant(QString) as type 10, null flag 0, value "9600"
    const char *map = "00000001 00000008 0062006100750064 0000000A 00 00000008 0039003600300030";
    // Comparing hex text makes a mismatch print as readable digits.
    EXPECT_EQ(data->data(kV1 + "uart-2.1").toHex(), hex(map).toHex());
    // magic, instance id "u0", then the same map
    EXPECT_EQ(data->data(kV2 + "uart-2.1").toHex(),
              (hex("6E2675C5 00000004 00750030") + hex(map)).toHex());
}

// Only editable parameters are copied, so "shown" is dropped, and of the two "drive" entries the
// later "weak" wins. Placement values gain "AUTOPLACED" unless they already begin with it in upper
// case: "P1" becomes "AUTOPLACEDP1", "AUTOPLACEDP2" is kept, and "autoplacedP3" is prefixed again.
// "plain" keeps its text because it is a string, not a placement.
TEST(KvPersonalityClipboard, CopiesEditableParametersWithPlacementsPrefixed)
{
    const KvPersonality source = personality(
        "gpio-1.0", "",
        {{"drive", "strong", true, rpc::ParamType::STRING},
         {"shown", "x", false, rpc::ParamType::STRING},
         {"pin", "P1", true, rpc::ParamType::PLACEMENT},
         {"pinAuto", "AUTOPLACEDP2", true, rpc::ParamType::PLACEMENT},
         {"pinLower", "autoplacedP3", true, rpc::ParamType::PLACEMENT},
         {"plain", "AUTOPLACED", true, rpc::ParamType::STRING},
         {"drive", "weak", true, rpc::ParamType::STRING}});
    const std::unique_ptr<QMimeData> data(personalityToMimeData(source));

    const QMap<QString, QVariant> expected{{"drive", QString("weak")},
                                           {"pin", QString("AUTOPLACEDP1")},
                                           {"pinAuto", QString("AUTOPLACEDP2")},
                                           {"pinLower", QString("AUTOPLACEDautoplacedP3")},
                                           {"plain", QString("AUTOPLACED")}};
    EXPECT_EQ(readV1(data->data(kV1 + "gpio-1.0")), expected);

    // Five entries: the seven specs less "shown" and the merged "drive".
    const KvPersonalityClipboardData parsed(data.get());
    EXPECT_EQ(parsed.templateId, "gpio-1.0");
    EXPECT_EQ(parsed.parameters.size(), 5u);
    EXPECT_EQ(parsed.parameters.at("pin"), "AUTOPLACEDP1");
    EXPECT_EQ(parsed.parameters.count("shown"), 0u);
}

// The content is a map count of zero, and the format name holds no template id.
TEST(KvPersonalityClipboard, EmptyEntryHasOneFormatWithoutTemplate)
{
    const std::unique_ptr<QMimeData> data(emptyPersonalityMimeData());
    EXPECT_EQ(data->formats(), QStringList({kV1}));
    EXPECT_EQ(data->data(kV1).toHex(), QByteArray("00000000"));
    EXPECT_TRUE(personalityTemplateIdFromMimeData(data.get()).isEmpty());
}

// The prefix matches in any letter case, and every occurrence is removed, so "x-1" survives two
// copies. Among several matches the last format wins, and a name without ";id=" after the prefix
// does not match.
TEST(KvPersonalityClipboard, TemplateIdComesFromTheLastMatchingFormat)
{
    struct Case
    {
        const char *name;
        QStringList formats;
        QString expected;
    };
    const QList<Case> cases{
        {"first format", {kV1 + "uart-2.1"}, "uart-2.1"},
        {"second format", {kV2 + "uart-2.1"}, "uart-2.1"},
        {"upper case prefix", {"APPLICATION/ORVANE-PERSONALITY;ID=Uart-2.1"}, "Uart-2.1"},
        {"upper case second prefix", {"Application/Orvane-Personality-V2;Id=gpio"}, "gpio"},
        {"last of several wins", {kV2 + "a-1", "text/plain", kV1 + "b-1"}, "b-1"},
        {"every prefix occurrence removed", {kV1 + kV1 + "x-1"}, "x-1"},
        {"no personality format", {"text/plain", "application/orvane-personalityx"}, ""},
    };
    for (const Case &c : cases) {
        auto data = std::make_unique<QMimeData>();
        for (const QString &format : c.formats)
            data->setData(format, QByteArray());
        EXPECT_EQ(personalityTemplateIdFromMimeData(data.get()), c.expected) << c.name;
    }
    EXPECT_TRUE(personalityTemplateIdFromMimeData(nullptr).isEmpty());
}

// With both formats present, the second supplies the values and instance id. The first format
// alone gives no instance id. A name in other letter case still yields the template id, but no
// parameters come from it. Unrelated data leaves all fields empty without an error. The non-ASCII
// value must come back as the same UTF-8 bytes.
TEST(KvPersonalityClipboard, ParsesTheSecondFormatFirst)
{
    const QMap<QString, QVariant> v1Values{{"a", QString("from v1")}};
    const QMap<QString, QVariant> v2Values{{"a", QString("from v2")}, {"b", QString("\xE2\x82\xAC")}};
    struct Case
    {
        const char *name;
        QList<QPair<QString, QByteArray>> formats;
        QString templateId;
        QString instanceId;
        std::map<std::string, std::string> parameters;
    };
    const QList<Case> cases{
        {"both formats",
         {{kV1 + "t-1", v1Bytes(v1Values)}, {kV2 + "t-1", v2Bytes(kPersonalityClipboardMagic, "inst", v2Values)}},
         "t-1",
         "inst",
         {{"a", "from v2"}, {"b", "\xE2\x82\xAC"}}},
        {"first format alone", {{kV1 + "t-1", v1Bytes(v1Values)}}, "t-1", "", {{"a", "from v1"}}},
        {"upper case name reads nothing",
         {{"APPLICATION/ORVANE-PERSONALITY;ID=t-1", v1Bytes(v1Values)}},
         "t-1",
         "",
         {}},
        {"no personality format", {{"text/plain", "hello"}}, "", "", {}},
    };
    for (const Case &c : cases) {
        const auto data = mime(c.formats);
        const KvPersonalityClipboardData parsed(data.get());
        EXPECT_EQ(parsed.templateId, c.templateId) << c.name;
        EXPECT_EQ(parsed.instanceId, c.instanceId) << c.name;
        EXPECT_EQ(parsed.parameters, c.parameters) << c.name;
    }
}

// Each case must end in the fixed domain_error, never a partial result. "first format cut short"
// keeps ten bytes: the count (4), the key length (4) and "a" in UTF-16 (2), so reading stops
// before the first value. A map holding a number among the text values is refused as well.
TEST(KvPersonalityClipboard, RefusesContentItCannotReadWhole)
{
    const QMap<QString, QVariant> values{{"a", QString("1")}, {"b", QString("2")}};
    const QByteArray good = v2Bytes(kPersonalityClipboardMagic, "inst", values);
    QMap<QString, QVariant> withNumber = values;
    withNumber.insert("c", QVariant(42));

    struct Case
    {
        const char *name;
        QString format;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"other magic number", kV2 + "t-1", v2Bytes(0x12345678, "inst", values)},
        {"empty second format", kV2 + "t-1", QByteArray()},
        {"second format cut short", kV2 + "t-1", good.left(good.size() - 3)},
        {"first format cut short", kV1 + "t-1", v1Bytes(values).left(10)},
        {"value that is no text", kV1 + "t-1", v1Bytes(withNumber)},
        {"oversized content", kV1 + "t-1", QByteArray(kPersonalityClipboardMaxBytes + 1, '\0')},
    };
    for (const Case &c : cases) {
        const auto data = mime({{c.format, c.bytes}});
        try {
            KvPersonalityClipboardData parsed(data.get());
            // Reached only when the constructor returns normally; any other exception type escapes
            // the catch and fails the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::domain_error &error) {
            EXPECT_STREQ(error.what(), "Unrecognized clipboard data format") << c.name;
        }
    }
}

TEST(KvPersonalityClipboard, PayloadRoundTripsThroughItsWriterAndReader)
{
    const KvPersonalityClipboardPayload written{"uart_0", {{"k", QString("v")}, {"empty", QString("")}}};
    QByteArray bytes;
    {
        // The inner scope ends the writing stream before a reader opens the same bytes.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kPersonalityClipboardStreamVersion);
        out << written;
    }
    QDataStream in(bytes);
    in.setVersion(kPersonalityClipboardStreamVersion);
    KvPersonalityClipboardPayload read;
    in >> read;
    // Status Ok shows that the reader took the whole payload without running short.
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(read.instanceId, written.instanceId);
    EXPECT_EQ(read.parameters, written.parameters);
}
