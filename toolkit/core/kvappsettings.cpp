/*
 * Provides the application's one shared INI settings object under the generic data folder, with a
 * file name built from the application name cleaned of characters file names cannot hold. It also
 * provides a separate native store made afresh per call.
 */
#include "toolkit/core/kvappsettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace velden::config_toolkit {

QString keepAsciiOnly(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 127)
            result.append(c);
    }
    return result;
}

const QString &KvAppSettings::settingsApplicationName()
{
    // Computed once per process, so a later change of the application name does not reach it.
    static const QString name = [] {
        static const QRegularExpression invalid(QStringLiteral("[\\<\\>\\:\\\"\\/\\\\\\|\\?\\*]"));
        QString text = QCoreApplication::applicationName();
        text.remove(invalid);
        return keepAsciiOnly(text);
    }();
    return name;
}

QSettings *KvAppSettings::settings()
{
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // A static, so only the first call constructs it; the setPath just above is the one in force
    // at that moment.
    static QSettings store(QSettings::IniFormat, QSettings::UserScope,
                           QStringLiteral("Tessaly_Technologies_AG"),
                           QStringLiteral("Orvane/%1").arg(settingsApplicationName()));
    return &store;
}

std::unique_ptr<QSettings> KvAppSettings::nativeStore()
{
    // A new object on each call, owned by the caller, keyed by the organization and application
    // names.
    return std::make_unique<QSettings>(QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

} // namespace velden::config_toolkit
