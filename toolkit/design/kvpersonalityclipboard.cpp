/*
 * Puts a personality's editable parameter values on a QMimeData in two formats, each naming the
 * template id after its prefix, and reads them back. The first format is a bare QDataStream of a
 * QMap. The second is written at a fixed stream version and adds a magic number and the instance
 * id. Reading takes the template id from the format names and prefers the second format. It caps
 * the size, accepts only text values and raises std::domain_error for anything it cannot read.
 */
#include "toolkit/design/kvpersonalityclipboard.h"

#include "toolkit/design/kvpersonality.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QMimeData>

#include <stdexcept>

namespace velden::config_toolkit {

namespace {

// Function-local statics, built on the first call.
const QString &formatV1Prefix()
{
    static const QString prefix = QStringLiteral("application/orvane-personality;id=");
    return prefix;
}

const QString &formatV2Prefix()
{
    static const QString prefix = QStringLiteral("application/orvane-personality-v2;id=");
    return prefix;
}

const char *const kUnrecognizedFormat = "Unrecognized clipboard data format";
const QString kAutoPlaced = QStringLiteral("AUTOPLACED");

// The one exception raised for every kind of unreadable content.
[[noreturn]] void raiseUnrecognized()
{
    throw std::domain_error(kUnrecognizedFormat);
}

/// The bytes of one format; raises for content larger than any copy makes.
QByteArray formatBytes(const QMimeData *data, const QString &format)
{
    // The size is checked before any parsing.
    const QByteArray bytes = data->data(format);
    if (bytes.size() > kPersonalityClipboardMaxBytes)
        raiseUnrecognized();
    return bytes;
}

// No stream version is set, and the first format's reader sets none either, so both use the
// default.
QByteArray writeV1(const QMap<QString, QVariant> &parameters)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << parameters;
    return bytes;
}

QByteArray writeV2(const KvPersonalityClipboardPayload &payload)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The reader sets this same version; both sides must agree on it.
    stream.setVersion(kPersonalityClipboardStreamVersion);
    stream << payload;
    return bytes;
}

} // namespace

QString personalityClipboardFormatV1(const QString &templateId)
{
    return formatV1Prefix() + templateId;
}

QString personalityClipboardFormatV2(const QString &templateId)
{
    return formatV2Prefix() + templateId;
}

QDataStream &operator<<(QDataStream &stream, const KvPersonalityClipboardPayload &payload)
{
    // The map's operator writes a count, then for each key a type id, a null flag and the value,
    // which is the layout readPersonalityClipboardParameters reads back by hand.
    stream << kPersonalityClipboardMagic << payload.instanceId << payload.parameters;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, KvPersonalityClipboardPayload &payload)
{
    // The magic number is read first; a stream that is too short or holds another number raises.
    qint32 magic = 0;
    stream >> magic;
    if (stream.status() != QDataStream::Ok || magic != kPersonalityClipboardMagic)
        raiseUnrecognized();
    QString instanceId;
    stream >> instanceId;
    QMap<QString, QVariant> parameters;
    // The payload changes only when the whole map was read; otherwise it is left as it was and the
    // stream status tells the caller.
    if (stream.status() == QDataStream::Ok && readPersonalityClipboardParameters(stream, parameters)) {
        payload.instanceId = instanceId;
        payload.parameters = parameters;
    }
    return stream;
}

bool readPersonalityClipboardParameters(QDataStream &stream, QMap<QString, QVariant> &parameters)
{
    // Read by hand rather than through QVariant's reader, so that nothing but texts is
    // ever constructed from foreign bytes.
    quint32 count = 0;
    // The count comes from the bytes; the loop stops at the first bad status, so a huge count over
    // short data ends at the data's end.
    stream >> count;
    QMap<QString, QVariant> read;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        quint32 typeId = 0;
        qint8 isNull = 0;
        // The null flag is read only to stay in step with the layout and is not used.
        stream >> key >> typeId >> isNull;
        if (stream.status() != QDataStream::Ok)
            break;
        // A non-text type marks the stream corrupt and stops before its value is read.
        if (typeId != QMetaType::QString) {
            stream.setStatus(QDataStream::ReadCorruptData);
            break;
        }
        QString value;
        stream >> value;
        if (stream.status() == QDataStream::Ok)
            read.insert(key, QVariant(value));
    }
    // On failure the caller's map is left untouched; on success it is replaced whole.
    if (stream.status() != QDataStream::Ok)
        return false;
    parameters = read;
    return true;
}

QString personalityTemplateIdFromMimeData(const QMimeData *data)
{
    QString id;
    if (!data)
        return id;
    const QStringList formats = data->formats();
    // Every format is checked and the last match wins; a second-format name does not begin with
    // the first prefix, since ";id=" follows "personality" only in the first.
    for (const QString &format : formats) {
        if (format.startsWith(formatV1Prefix(), Qt::CaseInsensitive))
            id = QString(format).remove(formatV1Prefix(), Qt::CaseInsensitive);
        else if (format.startsWith(formatV2Prefix(), Qt::CaseInsensitive))
            id = format.mid(formatV2Prefix().size());
    }
    return id;
}

KvPersonalityClipboardData::KvPersonalityClipboardData(const QMimeData *data)
{
    if (!data)
        return;
    templateId = personalityTemplateIdFromMimeData(data);
    QMap<QString, QVariant> values;
    // The names are rebuilt from the id found, then matched exactly by hasFormat.
    const QString v2 = personalityClipboardFormatV2(templateId);
    const QString v1 = personalityClipboardFormatV1(templateId);
    if (data->hasFormat(v2)) {
        const QByteArray bytes = formatBytes(data, v2);
        QDataStream stream(bytes);
        stream.setVersion(kPersonalityClipboardStreamVersion);
        KvPersonalityClipboardPayload payload;
        stream >> payload;
        // Only a wrong magic number raises inside the reader; any other failure shows up in the
        // status checked here.
        if (stream.status() != QDataStream::Ok)
            raiseUnrecognized();
        instanceId = payload.instanceId;
        values = payload.parameters;
    } else if (data->hasFormat(v1)) {
        const QByteArray bytes = formatBytes(data, v1);
        QDataStream stream(bytes);
        if (!readPersonalityClipboardParameters(stream, values))
            raiseUnrecognized();
    }
    // QMap yields its keys in sorted order, and each value is a text converted with toString.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        parameters.emplace(it.key().toStdString(), it.value().toString().toStdString());
}

QMap<QString, QVariant> personalityClipboardParameters(const KvPersonality &personality)
{
    QMap<QString, QVariant> values;
    const QList<ZelParamView> parameters = personality.parameters();
    for (const ZelParamView &parameter : parameters) {
        // Only editable parameters are copied.
        if (!parameter.editable())
            continue;
        QString value = parameter.value();
        // A placement value gets the prefix unless it already starts with it: "U3" becomes
        // "AUTOPLACEDU3".
        if (parameter.paramType() == ZelParamViewType::PLACEMENT && !value.startsWith(kAutoPlaced))
            value = QCoreApplication::translate("KvDesignFileDeviceModifier", "%1%2").arg(kAutoPlaced, value);
        values.insert(parameter.id(), QVariant(value));
    }
    return values;
}

QMimeData *personalityToMimeData(const KvPersonality &personality)
{
    const QString templateId = personality.personalityTemplate().id();
    KvPersonalityClipboardPayload payload;
    payload.instanceId = personality.instanceId();
    payload.parameters = personalityClipboardParameters(personality);

    // Both formats carry the same map; the caller takes ownership of the new object.
    auto *data = new QMimeData;
    data->setData(personalityClipboardFormatV1(templateId), writeV1(payload.parameters));
    data->setData(personalityClipboardFormatV2(templateId), writeV2(payload));
    return data;
}

QMimeData *emptyPersonalityMimeData()
{
    auto *data = new QMimeData;
    // With an empty id the format name is the bare prefix, and no second format is written.
    data->setData(personalityClipboardFormatV1(QString()), writeV1({}));
    return data;
}

} // namespace velden::config_toolkit
