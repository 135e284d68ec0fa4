#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tessaly::zel::zelqueryapi {
class QueryAPIErrorList;
}

namespace velden::config_toolkit {

/// A board-support package read from its folder; the BSP library implements it.
class IKvBspDataModel
{
public:
    virtual ~IKvBspDataModel();
    /// Loads the package folder; false on failure (texts through the two outs).
    virtual bool loadBsp(const QDir &folder, QString &message, QString &detail) = 0;
    /// The loaded package's MPN list.
    virtual QStringList mpnList() const = 0;
};

/// Makes a model; construction problems go into the list.
using KvBspDataModelMaker =
    std::function<std::unique_ptr<IKvBspDataModel>(tessaly::zel::zelqueryapi::QueryAPIErrorList &errors)>;

/// Registers the maker (an empty function removes it). GUI thread only.
void setBspDataModelMaker(KvBspDataModelMaker maker);
const KvBspDataModelMaker &bspDataModelMaker();

} // namespace velden::config_toolkit
