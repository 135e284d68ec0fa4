#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {
class BspInstance;
class IToolDb;
class QueryAPIErrorList;
}

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::BspInstance;
using zelqueryapi::IToolDb;
using zelqueryapi::QueryAPIErrorList;

/// Starts a tool's program detached, found by tool name and program short name.
/// True when it was started.
bool launchToolProgram(const QString &toolId, const QString &programId, const std::shared_ptr<IToolDb> &toolDb);

/// The BSP instance of a folder; an exception of its creation becomes an ERROR in the list
/// and an empty result.
std::shared_ptr<BspInstance> tryCreateBspInstance(QueryAPIErrorList &errors, const QDir &folder);

/// Loads the proxy settings through the suite's proxy configuration tool; a WARNING when the
/// tool is missing or fails. The settings stay in ProxyConfigTool.
QueryAPIErrorList loadProxySettings(const std::optional<QFileInfo> &tool);

} // namespace tessaly::zel::shared_toolkit
