#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

namespace velden::config_toolkit::codegen {

/// Writes "<baseName>.timestamp" into the directory (created when missing): a comment with the
/// licence header that lists the non-empty lines. Rewritten on every call through the checked
/// writer, so a failed write leaves the old sentinel as it was; a directory that is a link, a
/// link at the sentinel and a base name that leads out of the directory are refused. An empty
/// licence source selects the built-in licence text.
KvErrorInfo writeGeneratedFile(const QString &directory, const QStringList &lines, const QString &licenseSource,
                               const QString &baseName);
KvErrorInfo writeGeneratedFile(const QString &directory, const QStringList &lines, const QString &baseName);

/// Saves the bytes of one generated file, touching the file only when they differ.
KvErrorInfo saveGeneratedFile(const QByteArray &content, const QString &path);
/// Creates the directory with its parents; an existing directory is a success.
KvErrorInfo createDirectory(const QString &path);
/// Removes the files (relative names inside the directory); a missing file is no error.
KvErrorInfo deleteFiles(QStringList files, QDir directory);

/// The text of the first readable, non-empty licence template of the source's assets with
/// "%YEAR" filled in, else the built-in text for this year.
QString licenseHeaderText(const QString &licenseSource);
/// The built-in licence text; "%1" stands for the year.
const QString &defaultLicenseTemplate();
/// Fills in "%YEAR" and drops the "#" comment lines of a licence template.
QString expandLicenseTemplate(const QString &templateText);

} // namespace velden::config_toolkit::codegen
