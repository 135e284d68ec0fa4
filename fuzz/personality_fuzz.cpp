// Decodes arbitrary bytes as a personality record of the back end, within size limits,
// and converts it for the views. Decoding may fail with a Thrift exception; the
// conversion must never throw, must fail exactly when a parameter has a type the views
// do not know, and must keep every parameter and exposed value when it succeeds.

#include "fuzz/kvfuzzrecord.h"
#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvpersonality.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace rpc = velden::config_hw::rpcapi;
using namespace velden::config_toolkit;
using kvfuzz::check;

namespace {

bool knownType(int type)
{
    return type >= 0 && type <= 12 && type != rpc::ParamType::MUX_ARM;
}

bool allKnown(const std::vector<rpc::Param> &params)
{
    return std::all_of(params.cbegin(), params.cend(), [](const rpc::Param &p) { return knownType(p.type); });
}

void checkViews(const std::vector<rpc::Param> &params, const QList<ZelParamView> &views)
{
    check(views.size() == qsizetype(params.size()));
    for (qsizetype i = 0; i < views.size(); ++i) {
        const ZelParamView &view = views.at(i);
        check(view.type() == int(params[size_t(i)].type));
        check(view.id() == QString::fromStdString(params[size_t(i)].id));
        const bool choiceType = view.type() == 2 || view.type() == 3 || view.type() == 9 || view.type() == 11
                                || view.type() == 12;
        check(view.choiceInfo().has_value() == choiceType);
        check(view.rangeInfo().has_value() == (view.type() == 1));
        check(view.imageInfo().has_value() == (view.type() == 10));
        (void)view.isOutsetImage();
        (void)view.isPosition1Image();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Unknown types and image positions are logged; keep the runs quiet.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    rpc::Personality record;
    if (!kvfuzz::readRecord(data, size, record))
        return 0;

    const KvResultOrError<KvPersonality> result = personalityFromRpc(record);
    const bool convertible = allKnown(record.parameters) && allKnown(record.allParameters);
    check(result.hasValue() == convertible);
    if (!convertible) {
        check(result.error().code() == -1);
        return 0;
    }

    const KvPersonality &personality = result.value();
    checkViews(record.parameters, personality.parameters());
    checkViews(record.allParameters, personality.allParameters());
    for (const rpc::Param &param : record.allParameters) {
        const QString id = QString::fromStdString(param.id);
        check(personality.findParameter(id).has_value());
        check(personality.findParameterByShortId(id).has_value());
        const qsizetype hash = id.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            check(personality.findParameterByShortId(id.mid(hash + 1)).has_value());
    }
    // Keys that differ only in undecodable bytes become one text; the last value stays.
    QHash<QString, QString> exposed;
    for (const auto &[key, value] : record.exposedMembers)
        exposed.insert(QString::fromStdString(key), QString::fromStdString(value));
    check(personality.parameterValues() == exposed);
    for (auto it = exposed.cbegin(); it != exposed.cend(); ++it)
        check(personality.parameterValue(it.key()) == it.value());

    const KvPersonalityTemplate &personalityTemplate = personality.personalityTemplate();
    check(personalityTemplate.displayName().endsWith(QLatin1Char('-') + personalityVersionFromId(personalityTemplate)));
    (void)personalityNameFromId(personalityTemplate);
    (void)personalityTemplate.toChoiceEntry();
    return 0;
}
