#pragma once

#include "toolkit/notices/zelcustomtoolview.h"
#include "toolkit/paramview/zelparamchoiceinfo.h"
#include "toolkit/paramview/zelparamdocinfo.h"
#include "toolkit/paramview/zelparamimageview.h"
#include "toolkit/paramview/zelparamrangeinfo.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velden::config_toolkit {

/// The kind of a parameter, numbered as the back end's parameter types (5 is not used).
enum class ZelParamViewType : int {
    BOOLEAN = 0,
    RANGE = 1,
    CHOICE = 2,
    SIGNAL = 3,
    MUX = 4,
    CUSTOM_TOOL = 6,
    STRING = 7,
    DOC = 8,
    BLOCK = 9,
    IMAGE = 10,
    PLACEMENT = 11,
    PERSONALITY = 12,
};

/// One parameter as the views show it: texts, flags, its type and the part that belongs to the type.
class ZelParamView
{
public:
    using GotoLocation = std::pair<QString, QString>; ///< location id, parameter id

    ZelParamView() = default;
    /// Every part given as an optional; the base id stays empty.
    ZelParamView(QString id, QString displayName, QStringList groups, QString desc, QString value, bool visible,
                 bool editable, ZelParamViewType paramType, std::optional<bool> referenced,
                 std::optional<ZelParamRangeInfo> rangeInfo, std::optional<ZelParamChoiceInfo> choiceInfo,
                 std::optional<ZelCustomToolView> customToolInfo, std::optional<ZelParamDocInfo> docInfo,
                 std::optional<ZelParamImageView> imageInfo, QList<GotoLocation> gotoLocations);

    QString id() const { return m_id; }
    QString baseId() const { return m_baseId; }
    QString displayName() const { return m_displayName; }
    QStringList groups() const { return m_groups; }
    QString desc() const { return m_desc; }
    QString value() const { return m_value; }
    bool visible() const { return m_visible; }
    bool editable() const { return m_editable; }
    ZelParamViewType paramType() const { return m_paramType; }
    /// The type as the back end numbers it.
    int type() const { return static_cast<int>(m_paramType); }
    std::optional<bool> referenced() const { return m_referenced; }
    const std::optional<ZelParamRangeInfo> &rangeInfo() const { return m_rangeInfo; }
    const std::optional<ZelParamChoiceInfo> &choiceInfo() const { return m_choiceInfo; }
    const std::optional<ZelCustomToolView> &customToolInfo() const { return m_customToolInfo; }
    const std::optional<ZelParamDocInfo> &docInfo() const { return m_docInfo; }
    const std::optional<ZelParamImageView> &imageInfo() const { return m_imageInfo; }
    const QList<GotoLocation> &gotoLocations() const { return m_gotoLocations; }

    void setBaseId(QString baseId) { m_baseId = std::move(baseId); }
    void setValue(const QString &value) { m_value = value; }

    /// An image parameter shown inline across the whole row.
    bool isPosition1Image() const;
    /// An image parameter shown outside the tree.
    bool isOutsetImage() const;

    /// The base id, the image part and the goto targets take no part.
    bool operator==(const ZelParamView &other) const;
    bool operator!=(const ZelParamView &other) const { return !(*this == other); }

private:
    QString m_id;
    QString m_baseId;
    QString m_displayName;
    QStringList m_groups;
    QString m_desc;
    QString m_value;
    bool m_visible = false;
    bool m_editable = false;
    ZelParamViewType m_paramType = ZelParamViewType::STRING;
    std::optional<bool> m_referenced;
    std::optional<ZelParamRangeInfo> m_rangeInfo;
    std::optional<ZelParamChoiceInfo> m_choiceInfo;
    std::optional<ZelCustomToolView> m_customToolInfo;
    std::optional<ZelParamDocInfo> m_docInfo;
    std::optional<ZelParamImageView> m_imageInfo;
    QList<GotoLocation> m_gotoLocations;
};

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::ZelParamView)
