/*
 * Declares the text property; setRawValue is ignored and rawValue is always 0, so raw-value
 * callers see none of its content.
 */
#pragma once

#include "toolkit/core/kvpropertyimpl.h"

namespace velden::config_toolkit {

/// A text property.
class KvPropertyString : public KvPropertyImpl<QString>
{
    Q_OBJECT
public:
    KvPropertyString(QString id, QString name, QString value, QObject *parent = nullptr);

    bool setFromVariant(const QVariant &value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setRawValue(unsigned int raw) override;
    unsigned int rawValue() const override;
    QString codeText() const override;
};

} // namespace velden::config_toolkit
