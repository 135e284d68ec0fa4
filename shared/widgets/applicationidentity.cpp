/*
 * Application-wide setup and small UI helpers for suite tools. initApplication sets the version,
 * locale, names, icon and font on the Qt application. aboutBoxText builds the About text from that
 * name and version and showAboutBox displays it, so initApplication needs to run first.
 * findToolHelpLocation looks up a help document in the tool database, and showProgressLine redraws
 * a text progress bar in a QTextEdit.
 */
#include "shared/widgets/applicationidentity.h"

#include "query/api/documentationlink.h"
#include "query/api/itooldb.h"
#include "query/api/tool.h"
#include "shared/sharedtoolkit.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

namespace tessaly::zel::shared_toolkit {

namespace {

const QLocale &usEnglish()
{
    // Built once on first use and shared by every later call.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("shared_toolkit", text);
}

} // namespace

void initApplication(const QString &name, int major, int minor, int patch, int build, const QIcon &icon)
{
    // Called first, so if it throws, none of the later steps run.
    setApplicationVersion(major, minor, patch, build);
    QLocale::setDefault(usEnglish());
    QCoreApplication::setApplicationName(name);
    // Major and minor; an absent minor (-1) is left out.
    QString shortVersion = QString::number(major);
    if (minor >= 0)
        shortVersion += QLatin1Char('.') + QString::number(minor);
    // Example: name "Studio", major 3, minor 2 gives "Studio 3.2"; minor -1 gives "Studio 3".
    QGuiApplication::setApplicationDisplayName(QStringLiteral("%1 %2").arg(name, shortVersion));
    if (!icon.isNull())
        QGuiApplication::setWindowIcon(icon);
    // The application's default font becomes the one Qt uses for menus.
    QApplication::setFont(QApplication::font("QMenu"));
}

QString aboutBoxText(const QString &startingYear, const QString &logFiles)
{
    // __DATE__ is "Mmm dd yyyy".
    const QString buildYear = QStringLiteral(__DATE__).right(4);
    // A single year when the start year equals the build year; otherwise "start-build" through the
    // translatable pattern.
    const QString years = startingYear == buildYear ? buildYear : tr("%1-%2").arg(startingYear, buildYear);
    QString body = tr("<h2>%1 %2</h2><p>Copyright &copy; %3 Tessaly Technologies AG. All rights reserved.</p>"
                      "<p>Visit: <a href=\"https://www.tessaly.example\">www.tessaly.example</a></p>")
                       .arg(QCoreApplication::applicationName().toHtmlEscaped(),
                            QCoreApplication::applicationVersion().toHtmlEscaped(), years.toHtmlEscaped());
    if (!logFiles.isEmpty()) {
        // The log is a local path: a file URL for the link, escaped text for the reader.
        body += tr("<p>Log(s): <a href=\"%1\">%2</a>")
                    .arg(QUrl::fromLocalFile(logFiles).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                         logFiles.toHtmlEscaped());
    }
    return body;
}

void showAboutBox(QWidget *parent, const QString &startingYear, const QString &logFiles)
{
    // The title is "About " followed by the application name.
    QMessageBox::about(parent, tr("About ") + QCoreApplication::applicationName(),
                       aboutBoxText(startingYear, logFiles));
}

QString findToolHelpLocation(const QString &toolName, std::shared_ptr<zelqueryapi::IToolDb> toolDb)
{
    if (!toolDb)
        return QString();
    const std::shared_ptr<zelqueryapi::Tool> tool = toolDb->findToolByName(toolName);
    if (!tool)
        return QString();
    for (const zelqueryapi::DocumentationLink &link : tool->documentation()) {
        // The first matching link in the tool's order wins; the name test is case-sensitive.
        if (link.type() == QLatin1String("help") && link.location().contains(toolName))
            return link.location();
    }
    return QString();
}

void showProgressLine(QTextEdit *edit, int percent)
{
    if (!edit)
        return;
    QTextCursor cursor = edit->textCursor();
    // Moves to the end, then selects the whole last line, so the old bar is replaced rather than a
    // new line added.
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    edit->setTextCursor(cursor);
    // The bar has one '#' per percent, and a negative percent gives no bar: 3 gives "### 3%", -5
    // gives " -5%".
    edit->insertPlainText(QStringLiteral("%1 %2%").arg(QString(qMax(percent, 0), QLatin1Char('#'))).arg(percent));
}

} // namespace tessaly::zel::shared_toolkit
