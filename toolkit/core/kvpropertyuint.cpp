/*
 * Implements the unsigned property: parsing numbers and decimal or hexadecimal texts, and choosing
 * the base and padding of its display and code texts. The base of the last parsed text is kept in
 * m_lastParsedBase and feeds textBase, so a value typed in hexadecimal keeps that base unless the
 * display options or a forced base decide otherwise.
 */
#include "toolkit/core/kvpropertyuint.h"

namespace velden::config_toolkit {

namespace {
constexpr qulonglong kMaxValue = 4294967295ULL;

bool isUsableBase(int base)
{
    return base >= 2 && base <= 36;
}
} // namespace

KvPropertyUInt::KvPropertyUInt(QString id, QString name, unsigned int value, QObject *parent)
    : KvPropertyImpl<unsigned int>(std::move(id), std::move(name), value, parent)
{
}

bool KvPropertyUInt::setFromVariant(const QVariant &value)
{
    if (!value.isValid() || !value.canConvert<unsigned int>())
        return false;
    bool ok = false;
    qulonglong n = value.toULongLong(&ok);
    // A variant that converts directly records the forced base as last parsed base; a text such as
    // "0x1F" fails that conversion and is read in base 16, giving 31.
    m_lastParsedBase = m_forcedBase;
    if (!ok) {
        const QString text = value.toString();
        m_lastParsedBase = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 16 : 10;
        n = text.toULongLong(&ok, m_lastParsedBase);
    }
    // The 64-bit result is range-checked so 4294967296 is refused instead of truncated.
    if (ok && n <= kMaxValue) {
        setValue(static_cast<unsigned int>(n));
        return true;
    }
    emit valueChanged(QString(), QString(), QString());
    return false;
}

QVariant KvPropertyUInt::value() const
{
    return QVariant(formatValue(m_value));
}

QVariant KvPropertyUInt::defaultValue() const
{
    return QVariant(m_default);
}

void KvPropertyUInt::setRawValue(unsigned int raw)
{
    m_value = raw;
}

unsigned int KvPropertyUInt::rawValue() const
{
    return m_value;
}

QString KvPropertyUInt::codeText() const
{
    return QString::number(m_value, textBase());
}

QString KvPropertyUInt::defaultText() const
{
    // Shows the named value quoted, e.g. 'X', when the default equals it and a name is set.
    if (defaultValue().toUInt() == m_namedValue && !m_namedValueText.isEmpty())
        return QStringLiteral("'%1'").arg(m_namedValueText);
    return defaultValue().toString();
}

void KvPropertyUInt::copyFrom(const KvProperty &other)
{
    const auto &typed = dynamic_cast<const KvPropertyUInt &>(other);
    KvPropertyImpl<unsigned int>::copyFrom(other);
    // Copies the spin box options held in the other property's KvRangePropOptions base.
    KvRangePropOptions::operator=(typed);
    m_namedValue = typed.m_namedValue;
    m_namedValueText = typed.m_namedValueText;
    m_lastParsedBase = typed.m_lastParsedBase;
    m_forcedBase = typed.m_forcedBase;
}

int KvPropertyUInt::textBase() const
{
    if (displayIntegerBase == 16)
        return 16;
    // A base QString::number cannot use counts as unset.
    if (m_forcedBase != 0 && isUsableBase(m_forcedBase))
        return m_forcedBase;
    if (m_lastParsedBase != 0 && isUsableBase(m_lastParsedBase))
        return m_lastParsedBase;
    return 10;
}

QString KvPropertyUInt::formatValue(unsigned int value) const
{
    const int base = textBase();
    if (base != 16)
        return QString::number(value, base);
    QString digits = QString::number(value, 16);
    // For 31, width 4 gives 0x001F; width 0 with whole-byte padding turns 2748, digits "abc", into
    // 0x0ABC; a negative width pads neither way.
    if (hexDigitWidth > 0)
        digits = digits.rightJustified(hexDigitWidth, QLatin1Char('0'));
    else if (hexDigitWidth == 0 && padToWholeBytes && digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    return QStringLiteral("0x") + digits.toUpper();
}

void KvPropertyUInt::setNamedValue(unsigned int value, const QString &text)
{
    m_namedValue = value;
    m_namedValueText = text;
}

} // namespace velden::config_toolkit
