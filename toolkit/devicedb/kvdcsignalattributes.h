#pragma once

#include <QString>

#include <cstddef>

QT_BEGIN_NAMESPACE
class QXmlStreamAttributes;
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb {

/// One signal end of the device data: a wire of a signal of one block instance.
struct KvDcSignalAttributes
{
    QString block;
    int inst = 0;
    QString signal;
    int wire = 0;
    /// -1 when the element names no connection.
    int connectionIndex = -1;

    /// "block[inst].signal[wire]".
    QString signalId() const;
    /// The signalId, with ":" and the connection index when there is one.
    QString connectionId() const;

    friend bool operator==(const KvDcSignalAttributes &a, const KvDcSignalAttributes &b);
    friend bool operator!=(const KvDcSignalAttributes &a, const KvDcSignalAttributes &b) { return !(a == b); }
    /// Field by field in declaration order; texts by UTF-16 code units.
    friend bool operator<(const KvDcSignalAttributes &a, const KvDcSignalAttributes &b);
};

/// The fields combined in order with Boost's 64-bit hash_combine step.
size_t qHash(const KvDcSignalAttributes &attributes, size_t seed = 0);

/// The same attributes as written.
struct KvDcSignalAttributeTexts
{
    QString block;
    QString inst;
    QString signal;
    QString wire;
    QString connectionIndex;
};

/// The texts of the element's signal attributes (by qualified name); "-1" for an
/// absent connectionIndex. Never fails and does not move the reader.
KvDcSignalAttributeTexts readSignalAttributeTexts(QXmlStreamReader &reader, const QXmlStreamAttributes &attributes);

/// The element's signal attributes; raises "Expected signal attributes" once on the
/// reader when one is missing or not a 32-bit decimal number. The record comes back
/// in every case, and the reader does not move.
KvDcSignalAttributes readSignalAttributes(QXmlStreamReader &reader, const QXmlStreamAttributes &attributes);

} // namespace velden::config_toolkit::devicedb
