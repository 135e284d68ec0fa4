#pragma once

#include "toolkit/core/kvpropertyimpl.h"

namespace velden::config_toolkit {

/// A list of texts shown as one comma-separated text; an optional fixed item count
/// pads the list with the fill text.
class KvPropertyStringList : public KvPropertyImpl<QList<QString>>
{
    Q_OBJECT
public:
    KvPropertyStringList(QString id, QString name, QString fillText, QObject *parent = nullptr);

    bool setFromVariant(const QVariant &value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setRawValue(unsigned int raw) override;
    unsigned int rawValue() const override;
    QString codeText() const override;
    void copyFrom(const KvProperty &other) override;

    const QString &fillText() const { return m_fillText; }
    int itemCount() const { return m_itemCount; }
    /// Fixes the number of items (-1: not fixed); resets the default; emits nothing.
    void setItemCount(int count);

private:
    QString joined(const QList<QString> &list) const;

    QString m_fillText;
    int m_itemCount = -1;
};

} // namespace velden::config_toolkit
