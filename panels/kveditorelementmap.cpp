/*
 * Keeps the route editor's elements in a key-ordered map mirrored by a hash. It resolves an id by
 * exact entry, then by id prefix or bus range, and makes a new entry when none fits. The setters
 * and isInSelectedNet all go through element(), so they may add an entry and bump the revision.
 * The bulk resets change only flags and leave the revision alone.
 */
#include "panels/kveditorelementmap.h"

#include <QRegularExpression>

namespace velden::base_configurator {

bool KvEditorBusRange::contains(const QString &text) const
{
    // The index must follow the name directly. For name "data" with lower 0 and upper 7, "data3"
    // gives 3 and is contained; "data" alone fails toUInt, and "data9" is out of range.
    if (!text.startsWith(name))
        return false;
    bool ok = false;
    const uint index = QStringView(text).mid(name.size()).toUInt(&ok, 10);
    return ok && lower <= index && index <= upper;
}

std::optional<KvEditorBusRange> parseBusRange(const QString &text)
{
    // Unanchored, so it finds the first notation anywhere in the text: "bus[15:8]" gives name
    // "bus", upper 15 and lower 8.
    static const QRegularExpression notation(QStringLiteral("(\\w+)\\[(\\d+):(\\d+)\\]"));
    const QRegularExpressionMatch match = notation.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // toUInt answers 0 for a number that does not fit.
    return KvEditorBusRange{match.captured(1), match.capturedView(2).toUInt(nullptr, 10),
                            match.capturedView(3).toUInt(nullptr, 10)};
}

KvEditorElementPtr KvEditorElementMap::element(const QString &id)
{
    const auto exact = m_byId.constFind(id);
    if (exact != m_byId.cend())
        return exact.value();
    // A linear scan in key order, so the first fitting entry wins, and an entry "K1" also answers
    // "K12". Empty ids are skipped because an empty id would be a prefix of every id.
    for (const KvEditorElementPtr &candidate : std::as_const(elements)) {
        if (!candidate->id.isEmpty() && id.startsWith(candidate->id))
            return candidate;
        if (candidate->busRange && candidate->busRange->contains(id))
            return candidate;
    }
    auto made = KvEditorElementPtr::create();
    made->id = id;
    elements.insert(id, made);
    m_byId.insert(id, made);
    ++m_revision;
    return made;
}

void KvEditorElementMap::insert(const KvEditorElementPtr &element)
{
    if (!element)
        return;
    elements.insert(element->id, element);
    m_byId.insert(element->id, element);
    ++m_revision;
}

void KvEditorElementMap::clear()
{
    elements.clear();
    m_byId.clear();
    ++m_revision;
}

void KvEditorElementMap::resetInRoute()
{
    for (const KvEditorElementPtr &e : std::as_const(elements))
        e->inRoute = 0;
}

void KvEditorElementMap::clearSelectedNet()
{
    for (const KvEditorElementPtr &e : std::as_const(elements))
        e->inSelectedNet = false;
}

void KvEditorElementMap::setLocked(const QString &id, bool locked)
{
    element(id)->locked = locked;
}

void KvEditorElementMap::setInSelectedNet(const QString &id, bool inSelectedNet)
{
    element(id)->inSelectedNet = inSelectedNet;
}

void KvEditorElementMap::setInRoute(const QString &id, qint32 inRoute)
{
    element(id)->inRoute = inRoute;
}

bool KvEditorElementMap::isInSelectedNet(const QString &id)
{
    return element(id)->inSelectedNet;
}

QList<KvEditorElementPtr> KvEditorElementMap::selectedNetElements() const
{
    QList<KvEditorElementPtr> selected;
    for (const KvEditorElementPtr &e : elements) {
        if (e->inSelectedNet)
            selected.append(e);
    }
    return selected;
}

} // namespace velden::base_configurator
