#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace velden::config_toolkit {

/// One offered value of an enumeration editor: the value, its shown text and a second text.
struct KvEnumItem
{
    KvEnumItem() = default;
    /// Both texts are the value's text form.
    explicit KvEnumItem(const QVariant &value);
    KvEnumItem(const QVariant &value, const QString &text, const QString &secondText);

    QVariant value;
    QString text;
    QString secondText;
};

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::KvEnumItem)
