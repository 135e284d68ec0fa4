#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvversion.h"

#include <QDir>
#include <QString>

#include <memory>

namespace velden::config_toolkit::devicedb {

/// The description file of every view folder, "view.xml".
const QString &viewXmlFileName();

/// The newest supported version folder of the view under the part folder ("studio",
/// "studio_5.2", ...); an error when none is supported or the chosen one has no view.xml.
KvResultOrError<QDir> findViewFolder(const QDir &partFolder, const QString &viewName, const KvVersion &maxVersion);

/// The "base" view of a part: only where it is.
struct KvBaseView
{
    QString viewFolder;
    const void *nextView = nullptr;
};

/// A base view for the part folder, or null when it has none; the flag is not used.
std::unique_ptr<KvBaseView> createBaseView(const QString &partFolder, const void *nextView, bool validate);

} // namespace velden::config_toolkit::devicedb
