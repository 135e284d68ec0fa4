/*
 * Template base storing a typed current and default value for the concrete properties. setValue is
 * the notifying path, also used by resetToDefault; copyFrom and direct writes to the protected
 * fields change values silently.
 */
#pragma once

#include "toolkit/core/kvproperty.h"

#include <QList>
#include <QString>

#include <typeinfo>
#include <utility>

namespace velden::config_toolkit {

/// A property holding a current and a default value of type T.
template <typename T>
class KvPropertyImpl : public KvProperty
{
public:
    KvPropertyImpl(QString id, QString name, T value, QObject *parent = nullptr)
        : KvProperty(std::move(id), std::move(name), parent), m_value(value), m_default(std::move(value))
    {
    }

    const T &currentValue() const { return m_value; }
    const T &typedDefault() const { return m_default; }

    QVariant defaultValue() const override { return QVariant(); }

    /// Stores the value; emits valueChanged with the texts before and after when it changed.
    virtual void setValue(T value)
    {
        // The text is taken before the exchange so the signal carries the old value's text; T
        // needs == for the change test.
        const QString before = valueText();
        const T old = std::exchange(m_value, std::move(value));
        if (!(old == m_value))
            emit valueChanged(name(), before, valueText());
    }

    void resetToDefault() override { setValue(m_default); }

    bool isDefault() const override { return m_value == m_default; }

    void copyFrom(const KvProperty &other) override
    {
        // A reference dynamic_cast throws std::bad_cast when the other property has a different
        // type, before anything is copied.
        const auto &typed = dynamic_cast<const KvPropertyImpl<T> &>(other);
        m_value = typed.m_value;
        m_default = typed.m_default;
    }

protected:
    T m_value;
    T m_default;
};

// Suppresses implicit instantiation for these types elsewhere; an unlisted type is instantiated
// wherever it is used.
extern template class KvPropertyImpl<unsigned int>;
extern template class KvPropertyImpl<double>;
extern template class KvPropertyImpl<QList<QString>>;
extern template class KvPropertyImpl<QString>;
extern template class KvPropertyImpl<bool>;

} // namespace velden::config_toolkit
