#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvversion.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velden::config_toolkit {

struct KvDcCore;
struct KvDcCoreDefinition;

/// The shared "true" or "false" text (the same objects on every call).
const QString &boolToString(bool value);
/// True only for "true" in any letter case.
bool parseBool(const QString &text);

/// Splits at every ',' (empty parts kept) and trims each part.
QStringList splitAndTrim(const QString &text);
/// "first-second".
QString joinWithDash(const QString &first, const QString &second);

/// A decimal or hexadecimal number with an optional binary unit ("10 kb", "0x10 K", "1.5 MB").
KvResultOrError<std::uint64_t> parseByteSize(const QString &text);
/// "1.5 KB", "117.74 MB", "0 Bytes".
QString formatByteSize(std::uint64_t bytes);
/// Zero-filled, upper-case digits with "0b", "0" or "0x" in front for radix 2, 8 and 16.
QString formatNumberWithRadix(std::uint64_t value, int radix, int fieldWidth);

/// The wanted name, or the first "<name>_<n>" variant that is not in use.
QString uniqueName(const std::set<QString> &usedNames, const QString &wantedName);

/// The whole UTF-8 text of the file; empty when it cannot be read.
QString readTextFile(const QString &path);

/// Splits "name-1.2" at the last dash into the name and its version.
KvResultOrError<std::pair<QString, KvVersion>> parseVersionSuffix(const QString &text);

/// The plain core of a core-list entry.
KvDcCore coreEntryFromDefinition(const KvDcCoreDefinition &entry);
/// Natural order of the cores' names; the order and equality of core sets.
int compareNamesNaturally(const KvDcCore &a, const KvDcCore &b);
/// The core's name without a leading "CORE_NAME_".
QString coreShortName(const KvDcCore &core);

/// Drops the lines whose first non-blank character is '#'.
QString stripCommentLines(const QString &text);
/// Drops the lines that the pattern matches at their start.
QString removeLinesMatching(const QString &text, const QString &pattern);
/// Writes '*' and every UTF-16 unit above 127 as a hexadecimal character reference.
void escapeToCharacterReferences(QString &text);

bool isDecimalNumber(const QString &text);
bool isFloatNumber(const QString &text);
bool isHexNumber(const QString &text);

/// Replaces every "${KvMark<name>}" in the text with the value.
void replaceMarker(const char *name, const QString &value, QString &text);
void replaceMarkers(const QList<std::pair<const char *, QString>> &markers, QString &text);

/// Whether the text is exactly the one character.
bool isSingleChar(const QString &text, QChar c);

/// Splits at single separators; a doubled separator stands for one literal separator.
QStringList splitEscaped(const QString &text, QChar separator);
/// Splits at each occurrence of the delimiter, dropping empty pieces; optionally trims blanks.
std::vector<std::string> splitStdString(const std::string &text, const std::string &delimiter, bool trim);
/// Removes the given characters from both ends.
std::string trimStdString(const std::string &text, const char *characters);

} // namespace velden::config_toolkit
