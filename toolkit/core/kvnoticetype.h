#pragma once

#include <QIcon>
#include <QMetaType>
#include <QString>

namespace velden::config_toolkit {

/// The kind of a notice: severity code (smaller is more severe), names and icon.
class KvNoticeType
{
public:
    KvNoticeType() = default;
    KvNoticeType(int code, QString name, QString pluralName, QIcon icon);

    int code() const { return m_code; }
    const QString &name() const { return m_name; }
    const QString &pluralName() const { return m_pluralName; }
    const QIcon &icon() const { return m_icon; }
    /// The icon as an inline 16x16 PNG image element for rich text.
    const QString &iconHtml() const { return m_iconHtml; }

    /// Equal code and equal name; the icon takes no part.
    bool operator==(const KvNoticeType &other) const;
    bool operator!=(const KvNoticeType &other) const { return !(*this == other); }

    static const KvNoticeType &error();
    static const KvNoticeType &warning();
    static const KvNoticeType &task();
    static const KvNoticeType &info();
    static const KvNoticeType &sideEffect();

private:
    int m_code = -1;
    QString m_name;
    QString m_pluralName;
    QIcon m_icon;
    QString m_iconHtml;
};

/// The shared notice type of a code (10, 20, 30, 40, 50); any other code gives
/// a shared empty type with code -1.
const KvNoticeType &noticeTypeInfo(int code);

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::KvNoticeType)
