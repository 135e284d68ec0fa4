#pragma once

#include "toolkit/bsp/kvtemplatejsonbase.h"

#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

using velden::config_toolkit::jsonParseErrorText;
using velden::config_toolkit::jsonTypeName;
using velden::config_toolkit::readJsonStringList;
using velden::config_toolkit::requireJsonType;

/// A node of the template's decision tree, without makefile variables.
struct TemplateDataNode
{
    bool leaf = false;
    QString uddKey; ///< the device parameter whose value selects the child
    QHash<QString, std::shared_ptr<TemplateDataNode>> children;
    QStringList files;
    QStringList filesInit;
    QStringList deps;
    QStringList components;
    QStringList defines;
};

/// The query layer's template engine: the configurator's template document without inline
/// expressions and makefile variables; file-list lines are taken as written.
class TemplateJson : public velden::config_toolkit::KvTemplateJsonBase<TemplateDataNode>
{
public:
    /// What a BSP made from the template receives for one device; sources as written.
    struct InstantiatedTemplate
    {
        QHash<QString, QString> files;
        QHash<QString, QString> filesInit;
        QStringList deps;
        QList<OptionSet> components;
        QList<OptionSet> defines;
    };

    /// Reads the template document; throws std::runtime_error on any failure.
    explicit TemplateJson(const QString &path);
    ~TemplateJson() override;

    /// Walks the tree with the device's parameter values and gathers the leaf's contents;
    /// throws std::runtime_error.
    InstantiatedTemplate instantiate(const QHash<QString, QString> &parameters) const;

    /// The named file lists read into one map from destination to source as written; a source
    /// outside the folder, also through a link, is refused.
    static QHash<QString, QString> readFileList(const QDir &templateFolder, const QStringList &fileListNames);

protected:
    void readTemplateData(const QJsonObject &templateObject);
    QHash<QString, QString> readOptionFiles(const QStringList &fileListNames) const override;
};

} // namespace tessaly::zel::zelqueryapi
