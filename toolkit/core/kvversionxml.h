#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvversion.h"

#include <QDir>

namespace velden::config_toolkit {

/// The version in the root element "version" of the folder's "version.xml"
/// (or its newest "version-N.N.xml" twin).
KvResultOrError<KvVersion> readVersionXml(const QDir &folder);

} // namespace velden::config_toolkit
