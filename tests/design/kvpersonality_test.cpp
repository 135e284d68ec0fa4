/*
 * Checks how back-end personality records become KvPersonality and KvPersonalityTemplate values.
 * fullPersonality builds one record with every field set. Each test changes part of that record,
 * passes it through personalityFromRpc (directly or through convert) and compares the accessors.
 * The later tests add a KvPersonalityTemplateCache. They check that converting through it gives
 * the same values as converting without it, and that parameter views kept with keepShownParameters
 * are reused for the next personality of the same template.
 */
#include "toolkit/design/kvpersonality.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"
#include "toolkit/core/zelparamchoiceentryview.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Reads the literal as UTF-8, so the escaped byte sequences used below compare equal to the texts
// the conversion builds from the std::string fields.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The type is an int rather than the enum so tests can pass values outside the enum, such as 13 or
// -1, which are cast through as they are.
rpc::Param param(const std::string &id, const std::string &value, int type = rpc::ParamType::STRING)
{
    rpc::Param p;
    p.__set_id(id);
    p.__set_value(value);
    p.__set_type(static_cast<rpc::ParamType::type>(type));
    return p;
}

rpc::PersonalityTemplate rpcTemplate(const std::string &id, const std::string &displayName, const std::string &file)
{
    rpc::PersonalityTemplate t;
    t.__set_id(id);
    t.__set_displayName(displayName);
    t.__set_file(file);
    return t;
}

// Every field is set through __set_, so each isset flag is on. allParameters has one entry more
// than parameters, and exposedMembers includes an empty value and non-ASCII bytes in both a key
// and a value.
rpc::Personality fullPersonality()
{
    rpc::Personality p;
    p.__set_id("uart_personality");
    rpc::LocationInfo location;
    location.__set_deviceId("dev0");
    location.__set_id("uart[1]");
    location.__set_displayName("UART 1");
    p.__set_locationId(location);
    p.__set_personalityTemplate(rpcTemplate("uart-2.1", "UART", "uart.xml"));
    // baud is RANGE and mode takes the default STRING, so each parameter's own type can be checked
    // after conversion.
    p.__set_parameters({param("baud", "115200", rpc::ParamType::RANGE), param("mode", "tx")});
    p.__set_defaultName("UART_1");
    p.__set_identifierName("console\xE2\x86\x92");
    p.__set_lockReason("locked by board");
    p.__set_disableCodeGenReason("no code");
    p.__set_manuallyPlaced(true);
    p.__set_parentId("root");
    p.__set_allParameters({param("baud", "115200", rpc::ParamType::RANGE), param("mode", "tx"),
                           param("uart#hidden", "3")});
    p.__set_instanceId("uart_1");
    p.__set_exposedMembers({{"baud", "115200"}, {"empty", ""}, {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}});
    return p;
}

// On failure this records a test failure with the error message, but it still returns a
// KvPersonality built from nine empty arguments so the calling test can go on reading accessors.
KvPersonality convert(const rpc::Personality &personality)
{
    KvResultOrError<KvPersonality> result = personalityFromRpc(personality);
    EXPECT_TRUE(result.error().isSuccess()) << result.error().message().toStdString();
    if (!result.hasValue())
        return KvPersonality({}, {}, {}, {}, {}, {}, {}, {}, {});
    return std::move(result).value();
}

// Collects ids in list order, so one comparison checks both the order and the contents.
QStringList ids(const QList<ZelParamView> &views)
{
    QStringList result;
    for (const ZelParamView &view : views)
        result.append(view.id());
    return result;
}

} // namespace

TEST(PersonalityFromRpc, FullRecord)
{
    const KvPersonality p = convert(fullPersonality());
    EXPECT_EQ(p.id(), q("uart_personality"));
    EXPECT_EQ(p.parentId(), q("root"));
    // The location record's id becomes locationId; its deviceId and displayName do not.
    EXPECT_EQ(p.locationId(), q("uart[1]"));
    EXPECT_EQ(p.instanceId(), q("uart_1"));
    EXPECT_EQ(p.personalityTemplate(), KvPersonalityTemplate(q("uart-2.1"), q("UART"), q("uart.xml")));
    // The display text joins the record's display name and the version parsed from the id with a
    // dash, so UART and uart-2.1 give UART-2.1.
    EXPECT_EQ(p.personalityTemplate().displayName(), q("UART-2.1"));
    EXPECT_EQ(ids(p.parameters()), (QStringList{q("baud"), q("mode")}));
    EXPECT_EQ(p.parameters().first().paramType(), ZelParamViewType::RANGE);
    // allParameters keeps the uart#hidden entry that parameters lacks.
    EXPECT_EQ(ids(p.allParameters()), (QStringList{q("baud"), q("mode"), q("uart#hidden")}));
    EXPECT_EQ(p.defaultName(), q("UART_1"));
    EXPECT_EQ(p.identifierName(), q("console\xE2\x86\x92"));
    EXPECT_EQ(p.lockReason(), q("locked by board"));
    EXPECT_EQ(p.disableCodeGenReason(), q("no code"));

    // The empty exposed member is expected as QString(), which Qt compares equal to an empty
    // string.
    const QHash<QString, QString> values = {{q("baud"), q("115200")}, {q("empty"), QString()},
                                            {q("\xC3\xA9t\xC3\xA9"), q("\xE2\x82\xAC")}};
    EXPECT_EQ(p.parameterValues(), values);
    EXPECT_EQ(p.parameterValue(q("baud")), q("115200"));
    EXPECT_EQ(p.parameterValue(q("\xC3\xA9t\xC3\xA9")), q("\xE2\x82\xAC"));
    // An absent name reads like an empty value.
    EXPECT_EQ(p.parameterValue(q("missing")), QString());
    // A present but empty value reads the same as a missing name, so this call cannot tell the two
    // apart.
    EXPECT_EQ(p.parameterValue(q("empty")), QString());
}

TEST(PersonalityFromRpc, RecordWithoutOptionalFields)
{
    rpc::Personality record = fullPersonality();
    // Each optional field has its isset flag cleared and its value emptied, so Thrift leaves it
    // out when the record is written.
    record.__isset.allParameters = false;
    record.allParameters.clear();
    record.__isset.parentId = false;
    record.parentId.clear();
    record.__isset.instanceId = false;
    record.instanceId.clear();
    record.__isset.exposedMembers = false;
    record.exposedMembers.clear();
    // Read back from the wire, as the back end's answer would arrive.
    const KvPersonality p = convert(kvconversiontest::fromWireBytes<rpc::Personality>(kvconversiontest::wireBytes(record)));

    // Absent optional fields come back as empty texts and an empty hash instead of failing the
    // conversion.
    EXPECT_TRUE(p.parentId().isEmpty());
    EXPECT_TRUE(p.instanceId().isEmpty());
    EXPECT_TRUE(p.parameterValues().isEmpty());
    // parameters stayed set, so it still converts in order.
    EXPECT_EQ(ids(p.parameters()), (QStringList{q("baud"), q("mode")}));
    EXPECT_TRUE(p.allParameters().isEmpty());
    // Lookups use the full list only, so they find nothing although the parameters hold the id.
    EXPECT_EQ(p.findParameter(q("baud")), std::nullopt);
    EXPECT_EQ(p.findParameterByShortId(q("baud")), std::nullopt);
}

TEST(PersonalityFromRpc, UnknownParameterTypeFailsTheWholePersonality)
{
    // MUX_ARM is rejected just like the out-of-range values 13 and -1, whichever of the two lists
    // holds it.
    const struct {
        const char *name;
        bool inAllParameters;
        int type;
    } cases[] = {
        {"mux arm in parameters", false, rpc::ParamType::MUX_ARM},
        {"mux arm in all parameters", true, rpc::ParamType::MUX_ARM},
        {"new type in parameters", false, 13},
        {"negative type in all parameters", true, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::Personality record = fullPersonality();
        auto &list = c.inAllParameters ? record.allParameters : record.parameters;
        // Inserting at index 1 puts the bad parameter between valid ones rather than at either end
        // of the list.
        list.insert(list.begin() + 1, param("arm", "", c.type));
        const KvResultOrError<KvPersonality> result = personalityFromRpc(record);
        // One bad parameter fails the whole conversion: there is no value, the error code is -1
        // and the message is fixed.
        EXPECT_FALSE(result.hasValue());
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_EQ(result.error().message(), q("Unknown parameter type."));
    }
}

TEST(PersonalityFromRpc, FindParameter)
{
    rpc::Personality record = fullPersonality();
    // The list mixes a whole id that is also another entry's short id, a short id shared by two
    // entries, an id with two '#' and a repeated whole id.
    record.__set_allParameters({param("p", "whole"), param("blk#p", "short"), param("blk#q", "first q"),
                                param("other#q", "second q"), param("a#b#c", "nested"), param("dup", "1"),
                                param("dup", "2")});
    const KvPersonality p = convert(record);

    // A nullptr expectation means the lookup must return nullopt.
    const struct {
        const char *key;
        const char *byId;
        const char *byShortId;
    } cases[] = {
        {"p", "whole", "whole"},       // the whole id wins over a short id
        {"blk#p", "short", "short"},
        {"q", nullptr, "second q"},    // the last parameter with that short id
        {"b#c", nullptr, "nested"},    // the short id starts after the first '#'
        {"c", nullptr, nullptr},
        {"dup", "2", "2"},             // the last parameter with that id
        {"", nullptr, nullptr},
    };
    for (int round = 0; round < 2; ++round) { // the second round runs on the filled indexes
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.key << " round " << round);
            const auto byId = p.findParameter(q(c.key));
            // Both the value and its presence are checked, because an empty expected value alone
            // would also match a nullopt.
            EXPECT_EQ(byId ? byId->value() : QString(), c.byId ? q(c.byId) : QString());
            EXPECT_EQ(byId.has_value(), c.byId != nullptr);
            const auto byShortId = p.findParameterByShortId(q(c.key));
            EXPECT_EQ(byShortId ? byShortId->value() : QString(), c.byShortId ? q(c.byShortId) : QString());
            EXPECT_EQ(byShortId.has_value(), c.byShortId != nullptr);
        }
    }

    // Copies keep working, also when the original is gone.
    std::optional<KvPersonality> copy;
    {
        const KvPersonality original = convert(record);
        copy = original;
    }
    // On the copy, "p" still resolves to the whole-id match rather than the short id of blk#p, the
    // same rule as on the original.
    EXPECT_EQ(copy->findParameterByShortId(q("p"))->value(), q("whole"));
}

TEST(PersonalityTemplate, DisplayTextNameAndVersion)
{
    // The name is the text before the last dash, so a-b-1.2.3 gives a-b. The version is the text
    // after it and must be dot-separated numbers; a single number gains .0, so uart-2 gives 2.0.
    // If the id has no dash, an empty tail or a non-numeric part, both name and version are empty
    // and the display text ends in a bare dash.
    const struct {
        const char *id;
        const char *displayName;
        const char *expectedDisplay;
        const char *name;
        const char *version;
    } cases[] = {
        {"uart-2.1", "UART", "UART-2.1", "uart", "2.1"},
        {"uart-2", "UART", "UART-2.0", "uart", "2.0"},
        {"uart", "UART", "UART-", "", ""},
        {"uart-2.1", "", "-2.1", "uart", "2.1"},
        {"a-b-1.2.3", "AB", "AB-1.2.3", "a-b", "1.2.3"},
        {"x-1.2.3.4", "X", "X-1.2.3.4", "x", "1.2.3.4"},
        {"x-1.a", "X", "X-", "", ""},
        {"x-", "X", "X-", "", ""},
        {"", "", "-", "", ""},
        {"%1-1", "%2", "%2-1.0", "%1", "1.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const KvPersonalityTemplate fromTexts(q(c.id), q(c.displayName), q("f.xml"));
        EXPECT_EQ(fromTexts.id(), q(c.id));
        EXPECT_EQ(fromTexts.file(), q("f.xml"));
        // The %1 and %2 case shows that percent sequences in the id and display name pass through
        // literally.
        EXPECT_EQ(fromTexts.displayName(), q(c.expectedDisplay));
        EXPECT_EQ(personalityNameFromId(fromTexts), q(c.name));
        EXPECT_EQ(personalityVersionFromId(fromTexts), q(c.version));
        // A template built from the rpc record equals one built from the same three texts.
        EXPECT_EQ(KvPersonalityTemplate(rpcTemplate(c.id, c.displayName, "f.xml")), fromTexts);
    }

    // Display name and file not set by the back end read as empty texts.
    rpc::PersonalityTemplate bare;
    // Only the id is set, so displayName and file are left not isset.
    bare.__set_id("uart-2.1");
    const KvPersonalityTemplate fromBare(bare);
    EXPECT_EQ(fromBare.displayName(), q("-2.1"));
    EXPECT_TRUE(fromBare.file().isEmpty());

    // A default-constructed template has an empty display text with no dash, unlike the empty-id
    // case above, whose display text is a lone dash.
    const KvPersonalityTemplate none;
    EXPECT_TRUE(none.id().isEmpty() && none.file().isEmpty() && none.displayName().isEmpty());
}

TEST(PersonalityTemplate, EqualityAndChoiceEntry)
{
    const KvPersonalityTemplate t(q("uart-2.1"), q("UART"), q("uart.xml"));
    EXPECT_EQ(t, KvPersonalityTemplate(q("uart-2.1"), q("UART"), q("uart.xml")));
    // Templates differ when any one of id, display name or file differs, including a change in
    // letter case.
    EXPECT_NE(t, KvPersonalityTemplate(q("uart-2.2"), q("UART"), q("uart.xml")));
    EXPECT_NE(t, KvPersonalityTemplate(q("uart-2.1"), q("Uart"), q("uart.xml")));
    EXPECT_NE(t, KvPersonalityTemplate(q("uart-2.1"), q("UART"), q("other.xml")));

    // The entry gets the id first and the composed display text second; true, 0 and two empty
    // strings are the remaining values toChoiceEntry is expected to fill in.
    EXPECT_EQ(t.toChoiceEntry(), ZelParamChoiceEntryView(q("uart-2.1"), q("UART-2.1"), true, 0, QString(), QString()));
}

TEST(PersonalityFromRpc, TemplateCacheConvertsEachRecordAsWithout)
{
    KvPersonalityTemplateCache cache;
    // The records repeat one template, then change only the display name, then only the file, then
    // switch id and come back. So each step checks that the cached result follows the record's own
    // display name and file, not an earlier record with the same id.
    const struct {
        const char *id;
        const char *displayName;
        const char *file;
    } records[] = {
        {"uart-2.1", "UART", "uart.xml"},
        {"uart-2.1", "UART", "uart.xml"},   // the same record again
        {"uart-2.1", "Serial", "uart.xml"}, // same id, other display name
        {"uart-2.1", "Serial", "u2.xml"},   // same id, other file
        {"spi-1", "SPI", "spi.xml"},
        {"uart-2.1", "UART", "uart.xml"},
    };
    for (const auto &r : records) {
        SCOPED_TRACE(testing::Message() << r.id << ' ' << r.displayName << ' ' << r.file);
        rpc::Personality record = fullPersonality();
        record.__set_personalityTemplate(rpcTemplate(r.id, r.displayName, r.file));
        const KvResultOrError<KvPersonality> result = personalityFromRpc(record, &cache);
        // ASSERT_TRUE ends the whole test on failure, because value() is read next.
        ASSERT_TRUE(result);
        EXPECT_EQ(result.value().personalityTemplate(), KvPersonalityTemplate(q(r.id), q(r.displayName), q(r.file)));
        // The display text through the cache must match a plain conversion of the same record.
        EXPECT_EQ(result.value().personalityTemplate().displayName(),
                  convert(record).personalityTemplate().displayName());
    }
    cache.clear();
    // After clear, get still converts the given template on request.
    EXPECT_EQ(cache.get(rpcTemplate("spi-1", "SPI", "spi.xml")), KvPersonalityTemplate(q("spi-1"), q("SPI"), q("spi.xml")));
}

TEST(PersonalityFromRpc, ExposedValuesAndIdentifierFollowTheRecordNotTheParameters)
{
    rpc::Personality record = fullPersonality();
    // allParameters holds baud twice with other values, and exposedMembers names entries no
    // parameter has, so matching values can only come from exposedMembers.
    record.__set_allParameters({param("mode", "tx"), param("baud", "115200"), param("baud", "9600")});
    record.__set_exposedMembers({{"baud", "4800"}, {"mode", "tx"}, {"zz", "1"}, {"a", "tx"}});
    record.__set_identifierName("uart_1");
    const KvPersonality p = convert(record);
    const QHash<QString, QString> values = {{q("baud"), q("4800")}, {q("mode"), q("tx")}, {q("zz"), q("1")},
                                            {q("a"), q("tx")}};
    EXPECT_EQ(p.parameterValues(), values);
    EXPECT_EQ(p.identifierName(), q("uart_1"));
    // instanceId keeps the record's uart_1. Here it equals identifierName, but it is read from its
    // own field.
    EXPECT_EQ(p.instanceId(), q("uart_1"));
}

TEST(PersonalityFromRpc, TemplateCacheTakesOverTheKeptShownParameters)
{
    KvPersonalityTemplateCache cache;
    rpc::Personality first = fullPersonality();
    first.__set_parameters({param("baud", "115200", rpc::ParamType::RANGE), param("mode", "tx"), param("label", "a")});
    const KvResultOrError<KvPersonality> kept = personalityFromRpc(first, &cache);
    ASSERT_TRUE(kept);
    const QList<ZelParamView> keptViews = kept.value().parameters();
    // Kept as a copy, because keepShownParameters takes the records by value and the last call
    // moves them in.
    std::vector<rpc::Param> records = first.parameters;
    // Nothing is kept for a template the cache has not converted, nor records without their views.
    cache.keepShownParameters("spi-1", std::vector<rpc::Param>(records), keptViews);
    cache.keepShownParameters("uart-2.1", std::vector<rpc::Param>(records), keptViews.mid(1));
    // This is the only call whose template id matches a converted template and that has one view
    // per record.
    cache.keepShownParameters("uart-2.1", std::move(records), keptViews);

    // The next personality of the template: the same baud, another mode, the same label.
    rpc::Personality next = fullPersonality();
    next.__set_parameters({param("baud", "115200", rpc::ParamType::RANGE), param("mode", "rx"), param("label", "a")});
    const KvResultOrError<KvPersonality> result = personalityFromRpc(next, &cache);
    ASSERT_TRUE(result);
    const QList<ZelParamView> views = result.value().parameters();
    // Reused views must equal the ones a plain conversion builds.
    EXPECT_EQ(views, convert(next).parameters());
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views.at(1).value(), q("rx"));
    // isSharedWith checks that the id is the same shared QString data as the kept view's, not
    // merely an equal text.
    EXPECT_TRUE(views.at(0).id().isSharedWith(keptViews.at(0).id()));
    EXPECT_TRUE(views.at(1).id().isSharedWith(keptViews.at(1).id())); // only the value differs
    // The kept view still holds its old value after the new personality converted with a different
    // one.
    EXPECT_EQ(keptViews.at(1).value(), q("tx"));
    EXPECT_TRUE(views.at(2).id().isSharedWith(keptViews.at(2).id())); // after the changed one
    // allParameters through the cache also matches a plain conversion.
    EXPECT_EQ(result.value().allParameters(), convert(next).allParameters());

    // Another template takes over nothing; an emptied cache neither.
    rpc::Personality other = next;
    other.__set_personalityTemplate(rpcTemplate("spi-1", "SPI", "spi.xml"));
    const KvResultOrError<KvPersonality> fromOther = personalityFromRpc(other, &cache);
    ASSERT_TRUE(fromOther);
    // A personality of a different template shares no id data with the kept views.
    EXPECT_FALSE(fromOther.value().parameters().at(0).id().isSharedWith(keptViews.at(0).id()));
    cache.clear();
    const KvResultOrError<KvPersonality> afterClear = personalityFromRpc(next, &cache);
    ASSERT_TRUE(afterClear);
    // After clear, the conversion still gives equal views, but their ids no longer share data with
    // the kept ones.
    EXPECT_EQ(afterClear.value().parameters(), views);
    EXPECT_FALSE(afterClear.value().parameters().at(0).id().isSharedWith(keptViews.at(0).id()));
}
