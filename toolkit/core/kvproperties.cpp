/*
 * Keeps a group's properties and child groups in two non-owning lists, plus a read-only header
 * property that supplies the group's name. Each added property's change signals are relayed with
 * that name in front. Moving a child swaps it in the child list and also swaps the two property
 * blocks when they sit next to each other here.
 */
#include "toolkit/core/kvproperties.h"

#include "toolkit/core/kvpropertystring.h"

namespace velden::config_toolkit {

KvProperties::KvProperties(const QString &id, const QString &name, QObject *parent)
    : QObject(parent), m_header(new KvPropertyString(id, name, QString(), this))
{
    // The header is parented to this group, which deletes it, and it is made read-only.
    m_header->setEditable(false);
}

KvProperties::~KvProperties() = default;

const QString &KvProperties::name() const
{
    return m_header->name();
}

void KvProperties::addProperty(KvProperty *property)
{
    if (!property)
        return;
    m_properties.append(property);
    connect(property, &KvProperty::valueChanged, this, &KvProperties::onPropertyValueChanged);
    connect(property, &KvProperty::senderValueChanged, this, &KvProperties::onSenderPropertyValueChanged);
}

void KvProperties::addChildGroup(KvProperties *group)
{
    if (group)
        m_children.append(group);
}

KvProperty *KvProperties::property(const QString &id) const
{
    for (KvProperty *p : m_properties) {
        if (p->id() == id)
            return p;
    }
    return nullptr;
}

void KvProperties::moveGroupUp(KvProperties *child)
{
    const qsizetype a = m_children.indexOf(child);
    // Index -1 (not a child) and 0 (already first) both leave everything as it is.
    if (a < 1)
        return;
    KvProperties *previous = m_children.at(a - 1);
    // The child order changes even when the property blocks below are left alone.
    m_children.swapItemsAt(a - 1, a);

    const QList<KvProperty *> &moved = child->m_properties;
    const QList<KvProperty *> &before = previous->m_properties;
    if (moved.isEmpty() || before.isEmpty())
        return;
    const qsizetype e = m_properties.indexOf(before.first());
    if (e < 0)
        return;
    // Rewrite the two blocks only where they lie here as expected: the previous group's
    // block at e directly followed by the moved group's block.
    const qsizetype total = before.size() + moved.size();
    if (e + total > m_properties.size())
        return;
    if (m_properties.mid(e, before.size()) != before || m_properties.mid(e + before.size(), moved.size()) != moved)
        return;
    // Example: list x, p1, p2, c1, y, with the previous block p1, p2 at e = 1 and the moved block
    // c1, becomes x, c1, p1, p2, y.
    qsizetype at = e;
    for (KvProperty *p : moved)
        m_properties[at++] = p;
    for (KvProperty *p : before)
        m_properties[at++] = p;
}

void KvProperties::moveGroupDown(KvProperties *child)
{
    const qsizetype i = m_children.indexOf(child);
    // The last child returns here; a stranger gives -1 and either returns or calls moveGroupUp
    // with the first child, which changes nothing.
    if (i > m_children.size() - 2)
        return;
    moveGroupUp(m_children.at(i + 1));
}

void KvProperties::onConfigLoaded()
{
    // Each emit also passes through this group's own connection, so propertyValueChanged fires
    // once per property with the group name and empty texts.
    for (KvProperty *p : m_properties)
        emit p->valueChanged(QString(), QString(), QString());
}

void KvProperties::onPropertyValueChanged(QString propertyName, QString oldStrValue, QString newStrValue)
{
    emit propertyValueChanged(name(), propertyName, oldStrValue, newStrValue);
}

void KvProperties::onSenderPropertyValueChanged(QString senderName, QString propertyName, QString senderStrValue,
                                                QString oldStrValue, QString newStrValue)
{
    emit senderPropertyValueChanged(name(), senderName, propertyName, senderStrValue, oldStrValue, newStrValue);
}

} // namespace velden::config_toolkit
