/*
 * Implements the list property: a comma-separated text is split, padded to the fixed item count
 * when one is set, passed to setSelectedChoices and stored through setValue. setItemCount reshapes
 * value and default without a signal; there is no raw form or code text.
 */
#include "toolkit/core/kvpropertystringlist.h"

namespace velden::config_toolkit {

KvPropertyStringList::KvPropertyStringList(QString id, QString name, QString fillText, QObject *parent)
    : KvPropertyImpl<QList<QString>>(std::move(id), std::move(name), QList<QString>{fillText}, parent),
      m_fillText(std::move(fillText))
{
    setSelectedChoices(m_value);
}

bool KvPropertyStringList::setFromVariant(const QVariant &value)
{
    if (!value.canConvert<QString>())
        return false;
    const QString text = value.toString();
    // An empty text becomes a one-item list of the fill text, which the fixed count then repeats.
    QList<QString> list = text.isEmpty() ? QList<QString>{m_fillText} : text.split(QLatin1Char(','));
    if (m_itemCount >= 0) {
        // A single item is repeated to the count, other lists are padded with the fill text and
        // longer ones kept: with count 3, "a" gives a,a,a and "a,b" gives a, b and the fill text.
        if (list.size() == 1) {
            const QString only = list.first();
            while (list.size() < m_itemCount)
                list.append(only);
        }
        while (list.size() < m_itemCount)
            list.append(m_fillText);
    }
    setSelectedChoices(list);
    setValue(list);
    return true;
}

QString KvPropertyStringList::joined(const QList<QString> &list) const
{
    return list.isEmpty() ? m_fillText : list.join(QLatin1Char(','));
}

QVariant KvPropertyStringList::value() const
{
    return QVariant(joined(m_value));
}

QVariant KvPropertyStringList::defaultValue() const
{
    return QVariant(joined(m_default));
}

void KvPropertyStringList::setRawValue(unsigned int) {}

unsigned int KvPropertyStringList::rawValue() const
{
    return 0;
}

QString KvPropertyStringList::codeText() const
{
    return QString();
}

void KvPropertyStringList::copyFrom(const KvProperty &other)
{
    const auto &typed = dynamic_cast<const KvPropertyStringList &>(other);
    KvPropertyImpl<QList<QString>>::copyFrom(other);
    m_fillText = typed.m_fillText;
    m_itemCount = typed.m_itemCount;
}

void KvPropertyStringList::setItemCount(int count)
{
    if (count == m_itemCount)
        return;
    QList<QString> values;
    QList<QString> defaults;
    for (int i = 0; i < count; ++i) {
        // Empty items become the fill text: a, empty, c at count 2 gives a and the fill text; a
        // negative count empties both lists, which value() shows as the fill text.
        const bool keep = i < m_value.size() && !m_value.at(i).isEmpty();
        values.append(keep ? m_value.at(i) : m_fillText);
        defaults.append(m_fillText);
    }
    m_value = values;
    m_default = defaults;
    m_itemCount = count;
}

} // namespace velden::config_toolkit
