#pragma once

#include "toolkit/bsp/kvtemplatereading.h"

#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/core/noncopyable.hpp>

#include <memory>

namespace tessaly::zel::zelqueryapi {

using velden::config_toolkit::jsonParseErrorText;
using velden::config_toolkit::jsonTypeName;
using velden::config_toolkit::readJsonStringList;
using velden::config_toolkit::requireJsonType;

/// The query layer's template engine: the configurator's template document without inline
/// expressions and makefile variables; file-list lines are taken as written.
class TemplateJson : private boost::noncopyable
{
public:
    struct DataNode
    {
        bool leaf = false;
        QString uddKey; ///< the device parameter whose value selects the child
        QHash<QString, std::shared_ptr<DataNode>> children;
        QStringList files;
        QStringList filesInit;
        QStringList deps;
        QStringList components;
        QStringList defines;
    };
    using Option = velden::config_toolkit::KvTemplateOption;
    using OptionSet = velden::config_toolkit::KvTemplateOptionSet;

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
    ~TemplateJson();

    /// Walks the tree with the device's parameter values and gathers the leaf's contents;
    /// throws std::runtime_error.
    InstantiatedTemplate instantiate(const QHash<QString, QString> &parameters) const;

    /// The named file lists read into one map from destination to source as written.
    static QHash<QString, QString> readFileList(const QDir &templateFolder, const QStringList &fileListNames);

protected:
    void readTemplateData(const QJsonObject &templateObject);
    std::shared_ptr<DataNode> readDataNode(const QJsonObject &nodeObject);
    QHash<QString, QStringList> readDependencySets(const QJsonObject &object);
    QHash<QString, QList<OptionSet>> readOptionSets(const QJsonObject &object, bool isComponentSet);

    QDir dir;
    std::shared_ptr<DataNode> root;
    QHash<QString, QStringList> dependencySets;
    QHash<QString, QList<OptionSet>> componentSets;
    QHash<QString, QList<OptionSet>> defineSets;
};

} // namespace tessaly::zel::zelqueryapi
