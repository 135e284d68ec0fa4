#pragma once

#include <QFileInfo>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ISettings;
class IToolDb;

/// Kinds of content: 0 "System", 1 "Pack", 2 "Local"; any other "Unknown".
QString contentKindName(int kind);

/// "global", "lcs" and "manifest.loc" in the user suite folder; computed once per process.
QString defaultGlobalContentPath();
QString defaultLocalContentPath();
QString defaultManifestLocPath();

/// The setting's text ("global_path", "lcs_path", "manifest_loc_path"), or the default when it
/// is empty or there are no settings.
QString globalContentPath(const std::shared_ptr<ISettings> &settings);
QString localContentPath(const std::shared_ptr<ISettings> &settings);
QString manifestLocPath(const std::shared_ptr<ISettings> &settings);

/// KV_FETCHLIBS_OFFLINE_PATH when not empty, else "offline" in the user suite folder.
QString lcsOfflinePath();

/// The first blank-separated part of KV_TOOLS_PATHS that is an existing folder, cleaned; or empty.
QString toolsDirFromEnvironment();

/// The "tools_<major>.<minor>" entry of the default installation folder with the greatest
/// numbers (numeric comparison, the first visited among equals); empty when none.
QString latestToolsDirectory();

/// "Makefile", else "makefile", of the folder when it is a file; else an empty file info.
QFileInfo findMakefile(const QString &directory);

/// The location of the tool's first "help" link whose location holds the tool name; empty when
/// there is no tools database, tool or such link.
QString toolHelpLocation(const QString &toolName, const IToolDb *toolDb);

} // namespace tessaly::zel::zelqueryapi
