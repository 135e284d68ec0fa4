#pragma once

#include <QString>

namespace tessaly::zel::zelqueryapi {

class Version;

/// Reads a text file holding one version on its first line (blank lines may follow). On
/// failure the reason is in error and the version is left as it was.
bool readSingleLineFile(const QString &path, Version &version, QString &error);

/// Reads an XML file whose root element is "version" (any case) holding a version. A file
/// with another root gives false and leaves error as it was.
bool readXmlFile(const QString &path, Version &version, QString &error);

} // namespace tessaly::zel::zelqueryapi
