#pragma once

#include <QDir>

#include <functional>
#include <memory>

namespace tessaly::zel::zelqueryapi {

class BspInstance;
class QueryAPIErrorList;

/// The query layer's BspInstance::create, installed by the query layer so that
/// lower layers can create instances without depending on it.
using BspInstanceFactory =
    std::function<std::shared_ptr<BspInstance>(QueryAPIErrorList &errors, const QDir &directory)>;

/// Installs the factory; an empty function removes it.
void setBspInstanceFactory(BspInstanceFactory factory);
bool hasBspInstanceFactory();

/// Calls the installed factory, which may throw; throws std::runtime_error when none is installed.
std::shared_ptr<BspInstance> createBspInstance(QueryAPIErrorList &errors, const QDir &directory);

} // namespace tessaly::zel::zelqueryapi
