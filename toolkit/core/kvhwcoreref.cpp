/*
 * Reads and writes the "Core" element of the memories file as a KvHwCoreRef. Reading takes the
 * three required attributes, upper-cases the type, checks that the index fits an int and moves to
 * the end tag. Writing emits the same three attributes as an empty element, with the index in
 * decimal.
 */
#include "toolkit/core/kvhwcoreref.h"

#include "toolkit/core/kvxmlattributes.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace velden::config_toolkit {

namespace {

const QLatin1String kCore("Core");
const QLatin1String kType("type");
const QLatin1String kIndex("index");
const QLatin1String kViewId("viewId");

} // namespace

KvHwCoreRef::KvHwCoreRef(const QString &type, int index, QString viewId)
    : m_type(type.toUpper()), m_index(index), m_viewId(std::move(viewId))
{
}

KvHwCoreRef readMemoryCore(QXmlStreamReader &reader)
{
    const QString type = requiredAttribute(reader, kType).toUpper();
    const QString indexText = requiredAttribute(reader, kIndex);
    const QString viewId = requiredAttribute(reader, kViewId);

    bool ok = false;
    // Base 0 takes "0x" hexadecimal and leading-zero octal as well as decimal, so "0x10" gives 16.
    const qulonglong index = indexText.toULongLong(&ok, 0);
    // The index is kept as an int: a larger number is as unusable as no number.
    if (!ok || index > qulonglong(std::numeric_limits<int>::max())) {
        reader.raiseError(QCoreApplication::translate("KvXmlAttributes", "Unable to convert \"%1\" to an integer")
                              .arg(indexText));
    }

    // Moves past any children to the end tag, as the header promises, before the error check.
    reader.skipCurrentElement();

    // A failure in any attribute or in the index yields the default record, never a partly filled
    // one.
    if (reader.hasError())
        return KvHwCoreRef();
    return KvHwCoreRef(type, int(index), viewId);
}

void writeMemoryCore(const KvHwCoreRef &core, QXmlStreamWriter &writer)
{
    writer.writeStartElement(kCore);
    writer.writeAttribute(kType, core.type());
    writer.writeAttribute(kIndex, QString::number(core.index()));
    writer.writeAttribute(kViewId, core.viewId());
    writer.writeEndElement();
}

} // namespace velden::config_toolkit
