#include "toolkit/design/kvparamviewfromrpc.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

std::optional<ZelParamViewType> knownType(int type)
{
    switch (type) {
    case rpc::ParamType::BOOLEAN:
    case rpc::ParamType::RANGE:
    case rpc::ParamType::CHOICE:
    case rpc::ParamType::SIGNAL:
    case rpc::ParamType::MUX:
    case rpc::ParamType::CUSTOM_TOOL:
    case rpc::ParamType::STRING:
    case rpc::ParamType::DOC:
    case rpc::ParamType::BLOCK:
    case rpc::ParamType::IMAGE:
    case rpc::ParamType::PLACEMENT:
    case rpc::ParamType::PERSONALITY:
        return static_cast<ZelParamViewType>(type);
    default:
        return std::nullopt;
    }
}

bool hasChoices(ZelParamViewType type)
{
    switch (type) {
    case ZelParamViewType::CHOICE:
    case ZelParamViewType::SIGNAL:
    case ZelParamViewType::BLOCK:
    case ZelParamViewType::PLACEMENT:
    case ZelParamViewType::PERSONALITY:
        return true;
    default:
        return false;
    }
}

ZelParamRangeInfo rangeFromRpc(const rpc::ParamRangeInfo &range)
{
    return ZelParamRangeInfo(range.minimum, fromUtf8(range.minimumDisplay), range.maximum,
                             fromUtf8(range.maximumDisplay), range.increment, fromUtf8(range.incrementDisplay),
                             range.numDecimalPlaces);
}

ZelParamChoiceInfo choicesFromRpc(const rpc::ParamChoiceInfo &info)
{
    QList<ZelParamChoiceEntryView> entries;
    entries.reserve(qsizetype(info.choices.size()));
    for (const rpc::ParamChoiceEntry &entry : info.choices)
        entries.append(ZelParamChoiceEntryView(entry));
    // The back end's role and parent parameter are not carried over.
    return ZelParamChoiceInfo(entries, info.multiSelect, info.emptyAllowed, QString(), QString());
}

} // namespace

KvResultOrError<ZelParamView> paramViewFromRpc(const rpc::Param &param)
{
    const std::optional<ZelParamViewType> type = knownType(int(param.type));
    if (!type) {
        qCWarning(lcLocal).noquote() << "Parameter" << fromUtf8(param.id) << "has the unknown type"
                                     << int(param.type);
        return makeErrorInfo(QCoreApplication::translate("KvParamViewFromRpc", "Unknown parameter type."));
    }

    QStringList groups;
    groups.reserve(qsizetype(param.groups.size()));
    for (const std::string &group : param.groups)
        groups.append(fromUtf8(group));

    std::optional<bool> referenced;
    if (param.__isset.referenced)
        referenced = param.referenced;

    // Each part is built from the nested record whether or not the back end marked it as set.
    std::optional<ZelParamRangeInfo> rangeInfo;
    std::optional<ZelCustomToolView> customToolInfo;
    std::optional<ZelParamDocInfo> docInfo;
    std::optional<ZelParamChoiceInfo> choiceInfo;
    std::optional<ZelParamImageView> imageInfo;
    if (*type == ZelParamViewType::RANGE)
        rangeInfo = rangeFromRpc(param.rangeInfo);
    else if (*type == ZelParamViewType::CUSTOM_TOOL)
        customToolInfo = ZelCustomToolView(param.customToolInfo);
    else if (*type == ZelParamViewType::DOC)
        docInfo = ZelParamDocInfo(fromUtf8(param.docInfo.linkText));
    else if (hasChoices(*type))
        choiceInfo = choicesFromRpc(param.choiceInfo);
    else if (*type == ZelParamViewType::IMAGE)
        imageInfo = paramImageViewFromRpc(param.imageInfo);

    QList<ZelParamView::GotoLocation> gotoLocations;
    gotoLocations.reserve(qsizetype(param.gotoLocations.size()));
    for (const rpc::GotoLocation &target : param.gotoLocations)
        gotoLocations.append({fromUtf8(target.locationId), fromUtf8(target.paramId)});

    ZelParamView view(fromUtf8(param.id), fromUtf8(param.displayName), groups, fromUtf8(param.desc),
                      fromUtf8(param.value), param.visible, param.editable, *type, referenced, rangeInfo,
                      choiceInfo, customToolInfo, docInfo, imageInfo, gotoLocations);
    view.setBaseId(fromUtf8(param.baseId));
    return view;
}

KvResultOrError<QList<ZelParamView>> paramViewsFromRpc(const std::vector<rpc::Param> &params)
{
    QList<ZelParamView> views;
    views.reserve(qsizetype(params.size()));
    for (const rpc::Param &param : params) {
        KvResultOrError<ZelParamView> view = paramViewFromRpc(param);
        if (!view)
            return view.error();
        views.append(std::move(view).value());
    }
    return views;
}

} // namespace velden::config_toolkit
