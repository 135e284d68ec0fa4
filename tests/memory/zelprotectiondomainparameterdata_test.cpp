// A protection domain's parameter values as a typed record: texts, flags, the cores it may
// use, its label and the diagnostic lines when the back end's definition differs.
#include "tests/memory/memorytestsupport.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/memory/zelprotectiondomainparameterdata.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace memtest;
using namespace velden::config_toolkit;
using namespace velden::config_toolkit::memory;
namespace rpc = velden::config_hw::rpcapi;

namespace {

using Values = QHash<QString, QString>;

/// Every parameter id of the definition, each with an empty value.
Values completeValues()
{
    // 41 ids in all: five named ones, four per context for contexts 0 to 7, and one per core for
    // cores 0 to 3. The values stay empty because the definition check in DefinitionCheckLines
    // reads only which ids are present.
    Values values;
    for (const char *id : {"domainId", "displayName", "cmseAttribute", "secureUnprivileged", "nonSecureUnprivileged"})
        values.insert(QString::fromLatin1(id), QString());
    for (int i = 0; i < 8; ++i) {
        for (const char *pattern : {"pc%1read", "pc%1write", "pc%1ns", "pc%1"})
            values.insert(QString::fromLatin1(pattern).arg(i), QString());
    }
    for (int i = 0; i < 4; ++i)
        values.insert(QStringLiteral("coreIsAccessible%1").arg(i), QString());
    return values;
}

// coreNames(3) gives CORE_NAME_CM_0, CORE_NAME_CM_1 and CORE_NAME_CM_2, in that order.
std::vector<QString> coreNames(int count)
{
    std::vector<QString> names;
    for (int i = 0; i < count; ++i)
        names.push_back(QStringLiteral("CORE_NAME_CM_%1").arg(i));
    return names;
}

TEST(ProtectionDomainParameterData, CmseAttributeTexts)
{
    // NON_SECURE in any letter case gives 1 and NON_SECURE_CALLABLE in any case gives 2. Every
    // other text gives 0, including SECURE, the empty text, an absent id and NON_SECURE with a
    // trailing space, so the match is exact apart from case.
    const struct
    {
        const char *text; // null: absent
        int attribute;
    } cases[] = {{"NON_SECURE", 1},           {"non_secure", 1}, {"NON_SECURE_CALLABLE", 2},
                 {"non_Secure_callABLE", 2}, {"SECURE", 0},     {"", 0},
                 {nullptr, 0},               {"NON_SECURE ", 0}};
    for (const auto &c : cases) {
        Values values;
        if (c.text)
            values.insert(QStringLiteral("cmseAttribute"), QString::fromLatin1(c.text));
        // The streamed text names the failing case, and "(absent)" stands for the null entry.
        EXPECT_EQ(ZelProtectionDomainParameterData(values, {}, {}, {}).cmseAttribute, c.attribute)
            << (c.text ? c.text : "(absent)");
    }
}

TEST(ProtectionDomainParameterData, FlagTextsAndWhereTheyLand)
{
    // Only "true" in any letter case reads as true; "1", "yes" and the empty text all read false.
    const struct
    {
        const char *text;
        bool value;
    } texts[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"1", false}, {"yes", false}, {"", false}};
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text);
        Values values;
        // Each flag goes into a different context so the loop below can prove it lands only at its
        // own index: pc3read sets pcRead[3], pc5write sets pcWrite[5], pc7ns sets pcNonSecure[7]
        // and the bare pc0 sets pcEnabled[0].
        values.insert(QStringLiteral("pc3read"), QString::fromLatin1(t.text));
        values.insert(QStringLiteral("pc5write"), QString::fromLatin1(t.text));
        values.insert(QStringLiteral("pc7ns"), QString::fromLatin1(t.text));
        values.insert(QStringLiteral("pc0"), QString::fromLatin1(t.text));
        values.insert(QStringLiteral("secureUnprivileged"), QString::fromLatin1(t.text));
        values.insert(QStringLiteral("nonSecureUnprivileged"), QString::fromLatin1(t.text));
        const ZelProtectionDomainParameterData data(values, {}, {}, {});
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(data.pcRead[i], i == 3 && t.value) << i;
            EXPECT_EQ(data.pcWrite[i], i == 5 && t.value) << i;
            EXPECT_EQ(data.pcNonSecure[i], i == 7 && t.value) << i;
            EXPECT_EQ(data.pcEnabled[i], i == 0 && t.value) << i;
        }
        EXPECT_EQ(data.secureUnprivileged, t.value);
        EXPECT_EQ(data.nonSecureUnprivileged, t.value);
    }
}

TEST(ProtectionDomainParameterData, MissingIdAndNamesReadEmpty)
{
    Values values;
    values.insert(QStringLiteral("displayName"), QStringLiteral("Secure world"));
    // The third argument is the location; the label puts it first and the display name in
    // parentheses, giving "pd[0] (Secure world)".
    const ZelProtectionDomainParameterData data(values, {}, QStringLiteral("pd[0]"), {});
    EXPECT_TRUE(data.domainId.isEmpty());
    EXPECT_EQ(data.displayName, QStringLiteral("Secure world"));
    EXPECT_EQ(data.label, QStringLiteral("pd[0] (Secure world)"));
}

TEST(ProtectionDomainParameterData, OnlyTheFirstFourCoresOfTheListAreRead)
{
    Values values;
    for (int i = 0; i < 4; ++i)
        values.insert(QStringLiteral("coreIsAccessible%1").arg(i), QStringLiteral("true"));
    // A fifth flag, beyond the record's four slots, must not widen the result.
    values.insert(QStringLiteral("coreIsAccessible4"), QStringLiteral("true"));

    // With two core names, the flags at indexes 2 and 3 read false although their values are
    // "true". A flag counts only where the list has a name, and accessibleCores takes the names at
    // the accessible indexes.
    const ZelProtectionDomainParameterData two(values, coreNames(2), {}, {});
    EXPECT_EQ(two.coreIsAccessible, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(two.accessibleCores, (QSet<QString>{"CORE_NAME_CM_0", "CORE_NAME_CM_1"}));

    // With six names, only the first four are read, so CORE_NAME_CM_4 and CORE_NAME_CM_5 stay out
    // and coreIsAccessible4 is never looked at.
    const ZelProtectionDomainParameterData six(values, coreNames(6), {}, {});
    EXPECT_EQ(six.coreIsAccessible, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(six.accessibleCores,
              (QSet<QString>{"CORE_NAME_CM_0", "CORE_NAME_CM_1", "CORE_NAME_CM_2", "CORE_NAME_CM_3"}));
}

TEST(ProtectionDomainParameterData, DefinitionCheckLines)
{
    const QString header = QStringLiteral(
        "The tool has a different definition of Behavior type=\"protection_domain_v1\" than what has been provided.");
    const QString maxCores = QStringLiteral("Invalid MAX_CORES defined in ZelProtectionDomainParameterData.");
    Values lacksPc7 = completeValues();
    lacksPc7.remove(QStringLiteral("pc7"));
    // Three ids are missing here, yet the case still expects one header line, so the diff is
    // logged once per record and not once per missing id.
    Values lacksSeveral = completeValues();
    lacksSeveral.remove(QStringLiteral("pc7"));
    lacksSeveral.remove(QStringLiteral("domainId"));
    lacksSeveral.remove(QStringLiteral("coreIsAccessible3"));

    const struct
    {
        const char *name;
        Values values;
        int cores;
        // The case's development flag is passed to CapturedLog. With it off, nothing is logged,
        // even for lacksSeveral with six cores, which would otherwise give both the header and the
        // MAX_CORES line.
        bool development;
        int headerLines;
        bool maxCoresLine;
    } cases[] = {
        {"complete", completeValues(), 2, true, 0, false},
        {"lacks the enable flag of context 7", lacksPc7, 2, true, 1, false},
        {"lacks several", lacksSeveral, 4, true, 1, false},
        {"six cores", completeValues(), 6, true, 0, true},
        {"development off", lacksSeveral, 6, false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log(c.development);
        const ZelProtectionDomainParameterData data(c.values, coreNames(c.cores), {}, {});
        Q_UNUSED(data);
        // Counts only debug lines of the development category that contain the text, so lines in
        // other categories or of other types are not counted.
        const auto count = [&log](const QString &text) {
            return std::count_if(log.lines().cbegin(), log.lines().cend(), [&](const CapturedLog::Line &line) {
                return line.category == QLatin1String("development") && line.type == QtDebugMsg
                       && line.text.contains(text);
            });
        };
        EXPECT_EQ(count(header), c.headerLines) << log.all().toStdString();
        EXPECT_EQ(count(QStringLiteral("Expected: ")), c.headerLines);
        EXPECT_EQ(count(QStringLiteral("Provided: ")), c.headerLines);
        EXPECT_EQ(count(maxCores), c.maxCoresLine ? 1 : 0);
        if (c.headerLines > 0) {
            const auto expected = std::find_if(log.lines().cbegin(), log.lines().cend(), [](const auto &line) {
                return line.text.startsWith(QLatin1String("Expected: "));
            });
            ASSERT_NE(expected, log.lines().cend());
            // The Expected line quotes the full id list, joined by commas in definition order, in
            // double quotes. Only its start and end are checked.
            EXPECT_TRUE(expected->text.contains(QStringLiteral(
                "\"domainId,displayName,cmseAttribute,secureUnprivileged,nonSecureUnprivileged,pc0read,pc0write,pc0ns,"
                "pc0,pc1read")))
                << expected->text.toStdString();
            EXPECT_TRUE(expected->text.contains(QStringLiteral("pc7,coreIsAccessible0,coreIsAccessible1,"
                                                               "coreIsAccessible2,coreIsAccessible3\"")));
        }
    }
}

// The label is the location followed by the display name and aliases in parentheses. Aliases equal
// to the display name or location are dropped and repeats collapse, as in {"A","A"} giving "(A)".
// A display name equal to the location is dropped. With no location, the display name leads and
// the aliases follow after commas, as in "D, A, B".
TEST(ProtectionDomainParameterData, Labels)
{
    const struct
    {
        const char *displayName;
        const char *location;
        QStringList aliases;
        const char *label;
    } cases[] = {
        {"D", "L", {"D", "L"}, "L (D)"},
        {"D", "L", {}, "L (D)"},
        {"", "L", {}, "L"},
        {"", "L", {"L"}, "L"},
        {"D", "", {"A", "D", "B"}, "D, A, B"},
        {"", "", {}, ""},
        {"L", "L", {"A", "A"}, "L (A)"},
    };
    for (const auto &c : cases) {
        // The only value given is displayName, and the core list is empty.
        const ZelProtectionDomainParameterData data({{QStringLiteral("displayName"), QString::fromLatin1(c.displayName)}},
                                                    {}, QString::fromLatin1(c.location), c.aliases);
        EXPECT_EQ(data.label, QString::fromLatin1(c.label)) << c.displayName << " / " << c.location;
    }
}

TEST(ProtectionDomainParameterData, MadeFromThePersonalityValues)
{
    rpc::Personality record;
    record.__set_id("pd");
    // The exposed members become the values. "TRUE" for coreIsAccessible1 selects CORE_NAME_CM_1
    // out of the three names, and pc2 sets pcEnabled[2].
    record.__set_exposedMembers({{"domainId", "pd_secure"},
                                 {"displayName", "Secure"},
                                 {"cmseAttribute", "NON_SECURE_CALLABLE"},
                                 {"pc2", "true"},
                                 {"coreIsAccessible1", "TRUE"}});
    const KvResultOrError<KvPersonality> personality = personalityFromRpc(record);
    ASSERT_TRUE(personality.hasValue()) << personality.error().message().toStdString();
    const ZelProtectionDomainParameterData data = makeProtectionDomainParameterData(
        personality.value(), coreNames(3), QStringLiteral("pd[1]"), {QStringLiteral("SECURE_PD")});
    EXPECT_EQ(data.domainId, QStringLiteral("pd_secure"));
    EXPECT_EQ(data.cmseAttribute, 2);
    EXPECT_TRUE(data.pcEnabled[2]);
    EXPECT_EQ(data.accessibleCores, QSet<QString>{QStringLiteral("CORE_NAME_CM_1")});
    // The display name and the alias share the parentheses, separated by a comma.
    EXPECT_EQ(data.label, QStringLiteral("pd[1] (Secure, SECURE_PD)"));
}

TEST(ProtectionDomainParameterData, CoresOfDevice)
{
    std::vector<KvDcCoreDefinition> definitions;
    for (const char *define : {"CORE_NAME_CM_10", "CORE_NAME_CM_2", "CORE_NAME_CM_1"})
        definitions.emplace_back(QStringLiteral("CortexM33"), QString::fromLatin1(define), QString::fromLatin1(define),
                                 false);
    // Only the last argument matters here: it supplies the core definitions in the order CM_10,
    // CM_2, CM_1.
    const KvDcDevice device(QStringLiteral("DEV"), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, KvResultOrError<std::vector<KvDcCoreDefinition>>(definitions));
    ZelProtectionDomainParameterData data;
    data.accessibleCores = {QStringLiteral("CORE_NAME_CM_10"), QStringLiteral("CORE_NAME_CM_1"),
                            QStringLiteral("CORE_NAME_GONE_0")};
    // The result keeps only accessible names that the device defines. CORE_NAME_GONE_0 is dropped
    // because the device lacks it, and CM_2 is left out because it is not accessible.
    const KvDcCoreSet cores = data.coresOfDevice(device);
    QStringList names;
    for (const KvDcCore &core : cores)
        names.append(core.name);
    // The expected order, CM_1 before CM_10, differs from the order in which the device lists its
    // cores.
    EXPECT_EQ(names, (QStringList{"CORE_NAME_CM_1", "CORE_NAME_CM_10"}));

    // This device is built without a core list, so even names that matched above give an empty
    // set.
    const KvDcDevice withoutCores(QStringLiteral("NONE"), QDir(), nullptr, nullptr);
    EXPECT_TRUE(data.coresOfDevice(withoutCores).empty());
}

} // namespace
