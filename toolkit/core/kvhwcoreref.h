#pragma once

#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace velden::config_toolkit {

/// One bus master of the memories file (element "Core"): the core of a type and
/// index sees the memory view viewId.
class KvHwCoreRef
{
public:
    KvHwCoreRef() = default;
    /// The type is stored upper-cased.
    KvHwCoreRef(const QString &type, int index, QString viewId);

    const QString &type() const { return m_type; }
    int index() const { return m_index; }
    const QString &viewId() const { return m_viewId; }

    friend bool operator==(const KvHwCoreRef &a, const KvHwCoreRef &b)
    {
        return a.m_type == b.m_type && a.m_index == b.m_index && a.m_viewId == b.m_viewId;
    }
    friend bool operator!=(const KvHwCoreRef &a, const KvHwCoreRef &b) { return !(a == b); }

private:
    QString m_type;
    int m_index = 0;
    QString m_viewId;
};

/// Reads the "Core" element at which the reader stands and leaves the reader on its
/// end tag; a default record when the reader has an error afterwards.
KvHwCoreRef readMemoryCore(QXmlStreamReader &reader);
/// Writes the reference as an empty "Core" element.
void writeMemoryCore(const KvHwCoreRef &core, QXmlStreamWriter &writer);

} // namespace velden::config_toolkit
