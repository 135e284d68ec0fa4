/*
 * Converts between the names and values of the direction and signal-type enums using Qt's
 * meta-object data for the namespace. Each enum's QMetaEnum is looked up by name once, and parsing
 * compares the text exactly against each key in turn.
 */
#include "toolkit/devicedb/kvdcenums.h"

#include <QByteArray>
#include <QMetaEnum>

#include <cstring>

namespace velden::config_toolkit::devicedb {

namespace {

QMetaEnum namespaceEnum(const char *name)
{
    // staticMetaObject here is the namespace's own, generated by Q_NAMESPACE in the header.
    return staticMetaObject.enumerator(staticMetaObject.indexOfEnumerator(name));
}

const QMetaEnum &directionEnum()
{
    // Built on the first call and reused on every later one.
    static const QMetaEnum metaEnum = namespaceEnum("KvDcDirection");
    return metaEnum;
}

const QMetaEnum &signalTypeEnum()
{
    static const QMetaEnum metaEnum = namespaceEnum("KvDcSignalType");
    return metaEnum;
}

// QMetaEnum::keyToValue also takes scope-qualified names; the files use the bare names only.
int exactKeyToValue(const QMetaEnum &metaEnum, QStringView text, bool *ok)
{
    const QByteArray key = text.toUtf8();
    // This is a linear scan with an exact byte comparison, so "IN_OUT" matches, while "in_out" or
    // "KvDcDirection::IN_OUT" fall through to -1.
    for (int i = 0; i < metaEnum.keyCount(); ++i) {
        if (std::strcmp(metaEnum.key(i), key.constData()) == 0) {
            if (ok)
                *ok = true;
            return metaEnum.value(i);
        }
    }
    if (ok)
        *ok = false;
    return -1;
}

} // namespace

int directionFromString(QStringView text, bool *ok)
{
    return exactKeyToValue(directionEnum(), text, ok);
}

int signalTypeFromString(QStringView text, bool *ok)
{
    return exactKeyToValue(signalTypeEnum(), text, ok);
}

QString directionToString(KvDcDirection direction)
{
    // valueToKey gives null for a value without a name, and fromLatin1 turns that into an empty
    // string.
    return QString::fromLatin1(directionEnum().valueToKey(int(direction)));
}

QString signalTypeToString(KvDcSignalType type)
{
    return QString::fromLatin1(signalTypeEnum().valueToKey(int(type)));
}

} // namespace velden::config_toolkit::devicedb
