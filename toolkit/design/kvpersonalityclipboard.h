#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <map>
#include <string>

class QDataStream;
class QMimeData;

namespace velden::config_toolkit {

class KvPersonality;

/// The first clipboard format: the parameter values alone. The template id follows the prefix.
QString personalityClipboardFormatV1(const QString &templateId);
/// The second clipboard format: magic number, instance id and parameter values.
QString personalityClipboardFormatV2(const QString &templateId);

/// The magic number in front of the second format's content.
constexpr qint32 kPersonalityClipboardMagic = 1848014277; // 0x6E2675C5
/// The stream version of the second format.
constexpr int kPersonalityClipboardStreamVersion = 22;
/// Clipboard content above this size is not read.
constexpr qsizetype kPersonalityClipboardMaxBytes = 4 * 1024 * 1024;

/// The content of the second clipboard format after its magic number.
struct KvPersonalityClipboardPayload
{
    QString instanceId;
    QMap<QString, QVariant> parameters;
};

/// Writes the magic number, the instance id and the parameter map.
QDataStream &operator<<(QDataStream &stream, const KvPersonalityClipboardPayload &payload);
/// Reads what the writer wrote. Raises std::domain_error when the magic number differs;
/// content that ends early or holds anything but texts leaves the stream in an error status.
QDataStream &operator>>(QDataStream &stream, KvPersonalityClipboardPayload &payload);

/// The parameter map of either format; false (with the stream's status set) for content
/// that ends early or holds a value other than a text.
bool readPersonalityClipboardParameters(QDataStream &stream, QMap<QString, QVariant> &parameters);

/// The template id named by the last personality format of the data; empty when none.
QString personalityTemplateIdFromMimeData(const QMimeData *data);

/// Copied personality settings read back from clipboard data.
struct KvPersonalityClipboardData
{
    KvPersonalityClipboardData() = default;
    /// Reads the second format when present, else the first. Raises std::domain_error
    /// ("Unrecognized clipboard data format") for content it cannot read whole.
    explicit KvPersonalityClipboardData(const QMimeData *data);

    QString templateId;
    QString instanceId;
    std::map<std::string, std::string> parameters;
};

/// The parameter values a copy puts on the clipboard: the editable parameters, placements
/// prefixed with "AUTOPLACED".
QMap<QString, QVariant> personalityClipboardParameters(const KvPersonality &personality);

/// Both formats of the personality's settings; the caller owns the result.
QMimeData *personalityToMimeData(const KvPersonality &personality);

/// The entry of a copy that found nothing: the first format without template id and
/// with an empty map. The caller owns the result.
QMimeData *emptyPersonalityMimeData();

} // namespace velden::config_toolkit
