#pragma once

#include "toolkit/bsp/kvtemplatejsonbase.h"

#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace velden::config_toolkit {

namespace expressions {
class IKvExprContext;
class KvExprContextFormatting;
class KvExprContextMath;
} // namespace expressions

/// A node of the template's decision tree: a branch selects a child by the value of a device
/// parameter, a leaf names what a BSP receives.
struct KvTemplateDataNode
{
    bool leaf = false;
    QString uddKey; ///< the device parameter whose value selects the child
    QHash<QString, std::shared_ptr<KvTemplateDataNode>> children;
    QStringList files;
    QStringList filesInit;
    QStringList deps;
    QStringList makefileVars;
    QStringList components;
    QStringList defines;
};

/// The description of a BSP template: a decision tree over device parameters whose leaves name
/// file lists, dependency, makefile-variable, component and define sets. Complete when the
/// constructor returns, never changed afterwards.
class TemplateJson : public KvTemplateJsonBase<KvTemplateDataNode>
{
public:
    /// What a BSP made from the template receives for one device.
    struct InstantiatedTemplate
    {
        QHash<QString, QString> files;     ///< destination to absolute source
        QHash<QString, QString> filesInit; ///< destination to absolute source
        QStringList deps;
        QHash<QString, QString> makefileVars;
        QList<OptionSet> components;
        QList<OptionSet> defines;
    };

    /// Reads the template document; throws std::runtime_error on any failure.
    explicit TemplateJson(const QString &path);
    ~TemplateJson() override;

    /// Walks the tree with the device's parameter values and gathers the leaf's contents, with
    /// inline expressions evaluated over the parameters; throws std::runtime_error.
    InstantiatedTemplate instantiate(const QHash<QString, QString> &parameters) const;

    /// The named file lists read into one map from destination to source resolved against the
    /// folder; inline expressions are evaluated in the context before each line is split. A
    /// source outside the folder, also through a link, is refused.
    static QHash<QString, QString> readFileList(const QDir &templateFolder, const QStringList &fileListNames,
                                                const expressions::IKvExprContext &context);
    /// Evaluates the inline expressions of the set's option file maps in place.
    static void substituteOptionFiles(OptionSet &set, const expressions::IKvExprContext &context);

protected:
    void readTemplateData(const QJsonObject &templateObject);
    QHash<QString, QHash<QString, QString>> readMakefileVarSets(const QJsonObject &object);
    /// Option file lists are read with no expression context at all.
    QHash<QString, QString> readOptionFiles(const QStringList &fileListNames) const override;

    QHash<QString, QHash<QString, QString>> makefileVarSets;
    std::unique_ptr<expressions::KvExprContextFormatting> formattingContext;
    std::unique_ptr<expressions::KvExprContextMath> mathContext;
};

} // namespace velden::config_toolkit
