/*
 * Defines five shared notice types and looks them up by code. Each type is a function-local static
 * built on its first call. Each type renders its icon once into an inline PNG element for rich
 * text. Icons are made only when a widgets application exists at that first call; otherwise the
 * type stays iconless for the rest of the run. Names use the translation active at that first
 * call.
 */
#include "toolkit/core/kvnoticetype.h"

#include "toolkit/core/kvtoolkiticons.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QByteArray>
#include <QPixmap>

namespace velden::config_toolkit {

namespace {
// An empty icon, no GUI application or a null pixmap leaves the bytes empty, and the element then
// carries an empty base64 payload.
QString iconToHtml(const QIcon &icon)
{
    QByteArray bytes;
    // A pixmap needs a GUI application; a null icon has no picture to write anyway.
    const bool canRender = !icon.isNull() && qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (canRender) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
        if (!pixmap.isNull()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            pixmap.save(&buffer, "PNG", 100);
        }
    }
    return QStringLiteral("<img src='data:image/png;base64, %1'>").arg(QString::fromLatin1(bytes.toBase64()));
}

// Needs a QApplication, not merely a QGuiApplication, so the icon helpers are only called under a
// widgets application.
bool hasGuiApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QIcon iconIfGui(const QIcon &(*make)())
{
    return hasGuiApplication() ? make() : QIcon();
}
} // namespace

// m_icon is declared before m_iconHtml, so it is already set when iconToHtml reads it; reordering
// those members would break this.
KvNoticeType::KvNoticeType(int code, QString name, QString pluralName, QIcon icon)
    : m_code(code), m_name(std::move(name)), m_pluralName(std::move(pluralName)), m_icon(std::move(icon)),
      m_iconHtml(iconToHtml(m_icon))
{
}

bool KvNoticeType::operator==(const KvNoticeType &other) const
{
    return m_code == other.m_code && m_name == other.m_name;
}

const KvNoticeType &KvNoticeType::error()
{
    static const KvNoticeType type(10, QCoreApplication::translate("QApplication", "Error"),
                                   QCoreApplication::translate("QApplication", "Errors"), iconIfGui(&errorIcon));
    return type;
}

const KvNoticeType &KvNoticeType::warning()
{
    static const KvNoticeType type(20, QCoreApplication::translate("QApplication", "Warning"),
                                   QCoreApplication::translate("QApplication", "Warnings"), iconIfGui(&warningIcon));
    return type;
}

const KvNoticeType &KvNoticeType::task()
{
    static const KvNoticeType type(30, QCoreApplication::translate("QApplication", "Task"),
                                   QCoreApplication::translate("QApplication", "Tasks"),
                                   hasGuiApplication()
                                       ? fixedThemeIcon(QStringLiteral("vrk-task"), QStringLiteral("task"))
                                       : QIcon());
    return type;
}

const KvNoticeType &KvNoticeType::info()
{
    static const KvNoticeType type(40, QCoreApplication::translate("QApplication", "Info"),
                                   QCoreApplication::translate("QApplication", "Infos"), iconIfGui(&infoIcon));
    return type;
}

// Reuses the warning icon at half transparency, so a side effect shows as a faded warning.
const KvNoticeType &KvNoticeType::sideEffect()
{
    static const KvNoticeType type(50, QCoreApplication::translate("QApplication", "Side Effect"),
                                   QCoreApplication::translate("QApplication", "Side Effects"),
                                   hasGuiApplication() ? halfTransparentIcon(warningIcon(), QSize(16, 16)) : QIcon());
    return type;
}

const KvNoticeType &noticeTypeInfo(int code)
{
    // A default-constructed type with code -1, empty names, no icon and an empty iconHtml, shared
    // by every unknown code.
    static const KvNoticeType none;
    switch (code) {
    case 10:
        return KvNoticeType::error();
    case 20:
        return KvNoticeType::warning();
    case 30:
        return KvNoticeType::task();
    case 40:
        return KvNoticeType::info();
    case 50:
        return KvNoticeType::sideEffect();
    default:
        return none;
    }
}

} // namespace velden::config_toolkit
