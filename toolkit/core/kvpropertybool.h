#pragma once

#include "toolkit/core/kvpropertyimpl.h"

#include <QLatin1String>

namespace velden::config_toolkit {

/// A bool property; its code text is the code prefix followed by ENABLE or DISABLE.
class KvPropertyBool : public KvPropertyImpl<bool>
{
    Q_OBJECT
public:
    KvPropertyBool(QString id, QString name, bool value, QObject *parent = nullptr);

    bool setFromVariant(const QVariant &value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setRawValue(unsigned int raw) override;
    unsigned int rawValue() const override;
    QString codeText() const override;

    /// The text must outlive the property (a literal).
    void setCodePrefix(QLatin1String prefix) { m_codePrefix = prefix; }
    QLatin1String codePrefix() const { return m_codePrefix; }

private:
    QLatin1String m_codePrefix;
};

} // namespace velden::config_toolkit
