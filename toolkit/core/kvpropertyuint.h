#pragma once

#include "toolkit/core/kvpropertyimpl.h"
#include "toolkit/core/kvrangepropoptions.h"

namespace velden::config_toolkit {

/// An unsigned 32-bit property shown in decimal or hexadecimal.
class KvPropertyUInt : public KvPropertyImpl<unsigned int>, public KvRangePropOptions
{
    Q_OBJECT
public:
    KvPropertyUInt(QString id, QString name, unsigned int value, QObject *parent = nullptr);

    /// Numbers and texts (decimal, or hexadecimal with "0x") up to 4294967295; a refused
    /// convertible input emits valueChanged with three empty texts so views re-read the value.
    bool setFromVariant(const QVariant &value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setRawValue(unsigned int raw) override;
    unsigned int rawValue() const override;
    QString codeText() const override;
    QString defaultText() const override;
    void copyFrom(const KvProperty &other) override;

    /// 16 in hexadecimal display, else the forced base, else the base of the last parsed text, else 10.
    int textBase() const;
    QString formatValue(unsigned int value) const;

    int forcedBase() const { return m_forcedBase; }
    void setForcedBase(int base) { m_forcedBase = base; }
    int lastParsedBase() const { return m_lastParsedBase; }
    unsigned int namedValue() const { return m_namedValue; }
    const QString &namedValueText() const { return m_namedValueText; }
    /// A value that the default text shows by name.
    void setNamedValue(unsigned int value, const QString &text);

private:
    unsigned int m_namedValue = 0;
    QString m_namedValueText;
    int m_lastParsedBase = 0;
    int m_forcedBase = 0;
};

} // namespace velden::config_toolkit
