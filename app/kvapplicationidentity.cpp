#include "app/kvapplicationidentity.h"

#include "toolkit/core/kvversionxml.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLocale>

namespace velden::config_toolkit {

namespace {

const QLocale &defaultLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString asciiOnly(const QString &title)
{
    QString name;
    for (const QChar c : title) {
        // Keeps UTF-16 code units below 127 only, so "Ab é" becomes "Ab " and both halves of any
        // surrogate pair are dropped.
        if (c.unicode() < 127)
            name.append(c);
    }
    return name;
}

} // namespace

QString pinwrightTitle()
{
    return QStringLiteral("Pinwright");
}

QString startingYear()
{
    // Translated on the first call only; a language change after that does not reach this text.
    static const QString year = QCoreApplication::translate("KvApplication", "2018");
    return year;
}

QString reviseYear()
{
    // __DATE__ is "Mmm dd yyyy".
    static const QString year = QStringLiteral(__DATE__).right(4);
    return year;
}

KvVersion readToolVersion(const QString &programFolder)
{
    const KvVersion found = readPropsJsonVersion(programFolder).value();
    // Only the build part comes from the file; major, minor and patch are always 5, 50 and 0.
    return KvVersion(5, 50, 0, found.build);
}

void setApplicationIdentity(const QString &title, const KvVersion &version, const QIcon &icon,
                            const QString &startingYear, const QString &reviseYear)
{
    QLocale::setDefault(defaultLocale());
    QCoreApplication::setApplicationName(asciiOnly(title));
    qApp->setProperty("unsafeApplicationName", title);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("%1 %2").arg(title, versionToString(version)));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessaly.example"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly_Technologies_AG"));
    QCoreApplication::setApplicationVersion(versionToString(version, true));
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
    QApplication::setFont(QApplication::font("QMenu"));
    qApp->setProperty("startingYear", startingYear);
    qApp->setProperty("reviseYear", reviseYear);
}

} // namespace velden::config_toolkit
