/*
 * Converts back-end parameter records into ZelParamView objects, either one at a time or as whole
 * lists. For one record, paramViewFromRpc checks the type, copies the common fields, builds the
 * one nested part the type uses, then adds the goto targets and the base id. The list overload
 * that takes already converted records walks them with a cursor that only moves forward. Where
 * sameView finds that a record would give the same view as the next known one, that view is
 * reused; where only the value differs, the known view is reused with the new value; anything else
 * is converted. sameView must compare exactly what paramViewFromRpc reads, so that a reused view
 * never hides a change.
 */
#include "toolkit/design/kvparamviewfromrpc.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

// QString::fromStdString reads the std::string as UTF-8; every text of a record goes through here.
QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// The record types accepted, turned into ZelParamViewType by a plain cast, so both enums must give
// these cases the same numbers; any other number yields nullopt, and the caller reports it as an
// error.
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

// One set decides both what sameView compares and what paramViewFromRpc converts for the
// choice-carrying types.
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

// Reserving even zero places allocates, so an empty list stays without storage.
template <typename List>
void reserveFor(List &list, std::size_t size)
{
    if (size > 0)
        list.reserve(qsizetype(size));
}

// Each entry view is built from its record by ZelParamChoiceEntryView's own constructor, keeping
// the back end's order.
ZelParamChoiceInfo choicesFromRpc(const rpc::ParamChoiceInfo &info)
{
    QList<ZelParamChoiceEntryView> entries;
    reserveFor(entries, info.choices.size());
    for (const rpc::ParamChoiceEntry &entry : info.choices)
        entries.append(ZelParamChoiceEntryView(entry));
    // The back end's role and parent parameter are not carried over.
    return ZelParamChoiceInfo(std::move(entries), info.multiSelect, info.emptyAllowed, QString(), QString());
}

// Compares bit patterns rather than values, so an unchanged NaN still matches itself and allows
// reuse, while 0.0 against -0.0 counts as a change and forces a new conversion.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Guidance differs when only one entry marks it set, even with equal texts; of the location, only
// the device id and id are compared.
bool sameChoiceEntry(const rpc::ParamChoiceEntry &a, const rpc::ParamChoiceEntry &b)
{
    return a.id == b.id && a.displayName == b.displayName && a.__isset.guidance == b.__isset.guidance
           && a.guidance == b.guidance && a.location.deviceId == b.location.deviceId && a.location.id == b.location.id;
}

// Whether the two records give the same view: everything paramViewFromRpc reads, and
// nothing more, is compared (floating-point numbers bit by bit); the value only when asked.
bool sameView(const rpc::Param &a, const rpc::Param &b, ZelParamViewType type, bool withValue = true)
{
    // The referenced value is compared only when set, matching paramViewFromRpc, which ignores it
    // otherwise. The goto lists' sizes are checked here so the loop below can index b by a's
    // positions.
    if (a.type != b.type || a.id != b.id || a.displayName != b.displayName || a.groups != b.groups
        || a.desc != b.desc || (withValue && a.value != b.value) || a.visible != b.visible || a.editable != b.editable
        || a.__isset.referenced != b.__isset.referenced || (a.__isset.referenced && a.referenced != b.referenced)
        || a.baseId != b.baseId || a.gotoLocations.size() != b.gotoLocations.size())
        return false;
    for (std::size_t i = 0; i < a.gotoLocations.size(); ++i) {
        if (a.gotoLocations[i].locationId != b.gotoLocations[i].locationId
            || a.gotoLocations[i].paramId != b.gotoLocations[i].paramId)
            return false;
    }
    // Only the nested part that the type uses is compared, because only that part is converted; a
    // BOOLEAN record whose rangeInfo differs still gives the same view.
    if (type == ZelParamViewType::RANGE) {
        const rpc::ParamRangeInfo &x = a.rangeInfo;
        const rpc::ParamRangeInfo &y = b.rangeInfo;
        return sameBits(x.minimum, y.minimum) && sameBits(x.maximum, y.maximum) && sameBits(x.increment, y.increment)
               && x.numDecimalPlaces == y.numDecimalPlaces && x.minimumDisplay == y.minimumDisplay
               && x.maximumDisplay == y.maximumDisplay && x.incrementDisplay == y.incrementDisplay;
    }
    if (type == ZelParamViewType::CUSTOM_TOOL)
        return a.customToolInfo.path == b.customToolInfo.path && a.customToolInfo.cmdArgs == b.customToolInfo.cmdArgs;
    if (type == ZelParamViewType::DOC)
        return a.docInfo.linkText == b.docInfo.linkText;
    if (hasChoices(type)) {
        const rpc::ParamChoiceInfo &x = a.choiceInfo;
        const rpc::ParamChoiceInfo &y = b.choiceInfo;
        return x.multiSelect == y.multiSelect && x.emptyAllowed == y.emptyAllowed
               && std::equal(x.choices.begin(), x.choices.end(), y.choices.begin(), y.choices.end(), sameChoiceEntry);
    }
    if (type == ZelParamViewType::IMAGE) {
        const rpc::ParamImageInfo &x = a.imageInfo;
        const rpc::ParamImageInfo &y = b.imageInfo;
        return x.position == y.position && x.outsetLinkText == y.outsetLinkText
               && x.hideOutsetLink == y.hideOutsetLink && x.substitutions == y.substitutions;
    }
    // BOOLEAN, MUX and STRING carry no nested part, so the common fields decide.
    return true;
}

} // namespace

KvResultOrError<ZelParamView> paramViewFromRpc(const rpc::Param &param)
{
    const std::optional<ZelParamViewType> type = knownType(int(param.type));
    // Logs the id and the raw number, then returns a translatable error and no view.
    if (!type) {
        qCWarning(lcLocal).noquote() << "Parameter" << fromUtf8(param.id) << "has the unknown type"
                                     << int(param.type);
        return makeErrorInfo(QCoreApplication::translate("KvParamViewFromRpc", "Unknown parameter type."));
    }

    QStringList groups;
    reserveFor(groups, param.groups.size());
    for (const std::string &group : param.groups)
        groups.append(fromUtf8(group));

    // Stays empty unless the back end marked the flag set, so an unset flag is kept apart from
    // false.
    std::optional<bool> referenced;
    if (param.__isset.referenced)
        referenced = param.referenced;

    // Each part is built from the nested record whether or not the back end marked it as set.
    std::optional<ZelParamRangeInfo> rangeInfo;
    std::optional<ZelCustomToolView> customToolInfo;
    std::optional<ZelParamDocInfo> docInfo;
    std::optional<ZelParamChoiceInfo> choiceInfo;
    std::optional<ZelParamImageView> imageInfo;
    // The cases do not overlap, so at most one optional is filled and all others stay empty.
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
    reserveFor(gotoLocations, param.gotoLocations.size());
    for (const rpc::GotoLocation &target : param.gotoLocations)
        gotoLocations.append({fromUtf8(target.locationId), fromUtf8(target.paramId)});

    ZelParamView view(fromUtf8(param.id), fromUtf8(param.displayName), std::move(groups), fromUtf8(param.desc),
                      fromUtf8(param.value), param.visible, param.editable, *type, referenced, std::move(rangeInfo),
                      std::move(choiceInfo), std::move(customToolInfo), std::move(docInfo), std::move(imageInfo),
                      std::move(gotoLocations));
    view.setBaseId(fromUtf8(param.baseId));
    return view;
}

// With empty known lists knownCount is 0, so every record is converted.
KvResultOrError<QList<ZelParamView>> paramViewsFromRpc(const std::vector<rpc::Param> &params)
{
    return paramViewsFromRpc(params, {}, {});
}

KvResultOrError<QList<ZelParamView>> paramViewsFromRpc(const std::vector<rpc::Param> &params,
                                                       const std::vector<rpc::Param> &known,
                                                       const QList<ZelParamView> &knownViews)
{
    QList<ZelParamView> views;
    reserveFor(views, params.size());
    // Only positions present in both known lists can be reused: 5 known records with 3 views allow
    // reuse of the first 3.
    const std::size_t knownCount = std::min(known.size(), std::size_t(knownViews.size()));
    // A record that matches nothing leaves the cursor in place. With known [A,B,C] and params
    // [A,X,B,C], A is reused, X is converted, and B and C still meet their partners, unless X has
    // B's id and type.
    std::size_t next = 0;
    for (const rpc::Param &param : params) {
        // sameView checks the record types first, so on a match the known view's type is also the
        // record's type.
        if (next < knownCount && sameView(param, known[next], knownViews.at(qsizetype(next)).paramType())) {
            views.append(knownViews.at(qsizetype(next++)));
            continue;
        }
        // A changed record of the same parameter (id and type) uses up the known one, so the
        // records after it still meet theirs; with only its value changed it is the known view
        // with that value.
        if (next < knownCount && param.type == known[next].type && param.id == known[next].id) {
            const ZelParamView &knownView = knownViews.at(qsizetype(next++));
            // next has already moved on, so known[next - 1] is the record just used up; only the
            // value is ignored.
            if (sameView(param, known[next - 1], knownView.paramType(), false)) {
                views.append(knownView);
                // The value is changed only on the copy just appended, not on the known view.
                views.last().setValue(fromUtf8(param.value));
                continue;
            }
        }
        // On the first unknown type the views built so far are dropped and the error is returned.
        KvResultOrError<ZelParamView> view = paramViewFromRpc(param);
        if (!view)
            return view.error();
        views.append(std::move(view).value());
    }
    return views;
}

} // namespace velden::config_toolkit
