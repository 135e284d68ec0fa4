/*
 * Implements the floating-point property: range-checked input from variants, a six-digit text
 * form, and a mapping to and from raw unsigned numbers through the scale. setFromVariant stores
 * through setValue and so can emit valueChanged; setRawValue writes the field directly and emits
 * nothing.
 */
#include "toolkit/core/kvpropertydouble.h"

#include <cmath>
#include <limits>

namespace velden::config_toolkit {

namespace {
constexpr double kTolerance = 1e-5;
} // namespace

KvPropertyDouble::KvPropertyDouble(QString id, QString name, double value, double scale, QObject *parent)
    : KvPropertyImpl<double>(std::move(id), std::move(name), value, parent), m_scale(scale)
{
}

bool KvPropertyDouble::setFromVariant(const QVariant &value)
{
    if (!value.canConvert<double>())
        return false;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return false;
    // Accepts values up to kTolerance outside the range: with minimum 0, -0.000001 is taken and
    // -0.001 refused.
    if (m_minimum > d + kTolerance || d > m_maximum + kTolerance)
        return false;
    setValue(d);
    return true;
}

QVariant KvPropertyDouble::value() const
{
    // Six significant digits as text, e.g. 3.14159265 gives "3.14159"; defaultValue stays a
    // number.
    return QVariant(QString::number(m_value, 'g', 6));
}

QVariant KvPropertyDouble::defaultValue() const
{
    return QVariant(m_default);
}

void KvPropertyDouble::setRawValue(unsigned int raw)
{
    // With scale 1000, raw 2500 gives 2.5, and rawValue maps it back to 2500, which codeText shows
    // as "2500u".
    m_value = double(raw) / m_scale;
}

unsigned int KvPropertyDouble::rawValue() const
{
    const double scaled = std::round(m_scale * m_value);
    if (std::isnan(scaled) || scaled <= 0.0)
        return 0;
    if (scaled >= double(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(scaled);
}

QString KvPropertyDouble::codeText() const
{
    return QStringLiteral("%1u").arg(rawValue());
}

void KvPropertyDouble::copyFrom(const KvProperty &other)
{
    const auto &typed = dynamic_cast<const KvPropertyDouble &>(other);
    KvPropertyImpl<double>::copyFrom(other);
    m_minimum = typed.m_minimum;
    m_maximum = typed.m_maximum;
    m_singleStep = typed.m_singleStep;
    m_stepType = typed.m_stepType;
    m_specialValueText = typed.m_specialValueText;
    m_suffix = typed.m_suffix;
    m_prefix = typed.m_prefix;
    m_scale = typed.m_scale;
}

} // namespace velden::config_toolkit
