/*
 * Tests how back-end diagram records become toolkit data, how diagram keys are ordered, and how
 * the diagram cache stores and replaces entries. `sampleRecord` supplies one record with every
 * table filled. The conversion tests and the cache test both use it, so the cache checks can
 * compare against values the conversion tests already pin down. The cache test also checks that
 * shape data handed out before a replacement or a clear keeps its old contents.
 */
#include "toolkit/design/kvdiagramcache.h"
#include "toolkit/design/kvdiagramdata.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Every table is filled. `h1` is hidden twice so the converted set can show two entries, the
// parameter keys come out of order, and the text holds non-ASCII UTF-8 bytes.
rpc::DiagramShapesAndText sampleRecord()
{
    rpc::DiagramShapesAndText record;
    record.shapeMap = {{"s1", "pin"}, {"s2", "wire"}};
    record.textMap = {{"s1", "P0.0 \xc2\xb5"}};
    record.tooltipMap = {{"s2", "Bus A"}};
    record.hiddenShapes = {"h1", "h2", "h1"};
    record.parameterMap = {{"b", "2"}, {"a", "1"}};
    record.jsonShapes = "{\"shapes\":[]}";
    record.jsonMotifs = "[1]";
    return record;
}

TEST(KvDiagramKeyTest, OrdersByResourceThenTypeThenFlag)
{
    struct Case
    {
        KvDiagramKey a;
        KvDiagramKey b;
        bool aLess;
        bool bLess;
    };
    // Keys compare by `resourceId` first, then `diagramType`, then the flag with false before
    // true. Row 4 shows that the resource decides even when the type would order the other way,
    // `z` versus `a`.
    const Case cases[] = {
        {{"", "t", false}, {"a", "t", false}, true, false},
        {{"B", "t", false}, {"a", "t", false}, true, false}, // UTF-16 code units: 'B' < 'a'
        {{"a", "x", false}, {"a", "y", false}, true, false},
        {{"a", "z", false}, {"b", "a", false}, true, false},
        {{"a", "t", false}, {"a", "t", true}, true, false},
        {{"a", "t", true}, {"a", "t", true}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.resourceId.toStdString() + "/" + c.a.diagramType.toStdString() + " vs "
                     + c.b.resourceId.toStdString() + "/" + c.b.diagramType.toStdString());
        EXPECT_EQ(c.a < c.b, c.aLess);
        EXPECT_EQ(c.b < c.a, c.bLess);
        // Equality must match the ordering: two keys are equal exactly when neither is less than
        // the other.
        EXPECT_EQ(c.a == c.b, !c.aLess && !c.bLess);
    }
}

TEST(KvDiagramDataTest, ConvertsEveryTableOfTheRecord)
{
    const auto data = diagramShapeDataFromRpc(sampleRecord());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->shapeMap.size(), 2u);
    EXPECT_EQ(data->shapeMap.at(QStringLiteral("s2")), QStringLiteral("wire"));
    EXPECT_EQ(data->textMap.at(QStringLiteral("s1")), QString::fromUtf8("P0.0 \xc2\xb5"));
    EXPECT_EQ(data->tooltipMap.at(QStringLiteral("s2")), QStringLiteral("Bus A"));
    EXPECT_EQ(data->hiddenShapes, (std::set<QString>{QStringLiteral("h1"), QStringLiteral("h2")}));
    EXPECT_EQ(data->parameterMap, (std::map<QString, QString>{{QStringLiteral("a"), QStringLiteral("1")},
                                                              {QStringLiteral("b"), QStringLiteral("2")}}));

    const KvDiagramJson json = diagramJsonFromRpc(sampleRecord());
    EXPECT_EQ(json.jsonShapes, QByteArray("{\"shapes\":[]}"));
    EXPECT_EQ(json.jsonMotifs, QByteArray("[1]"));
}

// The defaults `{}` and `[]` apply only to a default-built value. Converting an empty record gives
// empty but non-null byte arrays in their place.
TEST(KvDiagramDataTest, EmptyTextsReplaceTheDefaults)
{
    const KvDiagramJson defaults;
    EXPECT_EQ(defaults.jsonShapes, QByteArray("{}"));
    EXPECT_EQ(defaults.jsonMotifs, QByteArray("[]"));

    const KvDiagramJson json = diagramJsonFromRpc(rpc::DiagramShapesAndText());
    EXPECT_TRUE(json.jsonShapes.isEmpty());
    EXPECT_FALSE(json.jsonShapes.isNull());
    EXPECT_TRUE(json.jsonMotifs.isEmpty());
    const auto data = diagramShapeDataFromRpc(rpc::DiagramShapesAndText());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->shapeMap.empty() && data->hiddenShapes.empty() && data->parameterMap.empty());
}

// The key includes both the flag and the exact case of the resource id, so `plain`, `routed` and
// `otherCase` are three different keys.
TEST(KvDiagramCacheTest, KeepsBothPartsUnderOneKeyAndReplacesOnStore)
{
    KvDiagramCache cache;
    const KvDiagramKey plain{QStringLiteral("sar[0]"), QStringLiteral("block"), false};
    const KvDiagramKey routed{QStringLiteral("sar[0]"), QStringLiteral("block"), true};
    const KvDiagramKey otherCase{QStringLiteral("SAR[0]"), QStringLiteral("block"), false};

    EXPECT_FALSE(cache.json(plain));
    EXPECT_FALSE(cache.shapeData(plain));

    cache.store(plain, sampleRecord());
    cache.store(routed, rpc::DiagramShapesAndText());
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_FALSE(cache.json(otherCase));
    ASSERT_TRUE(cache.json(plain));
    EXPECT_EQ(cache.json(plain)->jsonMotifs, QByteArray("[1]"));
    ASSERT_TRUE(cache.shapeData(routed));
    // The first assert checks that an entry exists for the key, and the second that the shape data
    // it holds is non-null.
    ASSERT_TRUE(*cache.shapeData(routed));
    EXPECT_TRUE((*cache.shapeData(routed))->textMap.empty());

    // A pointer handed out earlier survives replacement and clearing unchanged.
    const std::shared_ptr<KvDiagramShapeData> before = *cache.shapeData(plain);
    rpc::DiagramShapesAndText replacement;
    replacement.textMap = {{"s1", "new"}};
    cache.store(plain, replacement);
    EXPECT_EQ((*cache.shapeData(plain))->textMap.at(QStringLiteral("s1")), QStringLiteral("new"));
    // The replacement record has no `jsonShapes`, so the JSON part is overwritten with empty text
    // instead of keeping the earlier `{"shapes":[]}`.
    EXPECT_TRUE(cache.json(plain)->jsonShapes.isEmpty());
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.shapeData(plain));
    EXPECT_EQ(before->textMap.at(QStringLiteral("s1")), QString::fromUtf8("P0.0 \xc2\xb5"));
    EXPECT_EQ(before->hiddenShapes.size(), 2u);
}

} // namespace
