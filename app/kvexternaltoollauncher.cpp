/*
 * Starts a design's custom external tool only after a chain of checks. The path must be non-empty
 * and absolute and name an executable file. The user must confirm in a dialog that lists each
 * argument, quoted and escaped, on its own line. A modified design must then be saved, or its
 * saving explicitly declined. The QPointer guard on the manager is checked after each modal
 * dialog. The process is started detached with its output discarded, and failures are reported
 * through message boxes or the manager's warning.
 */
#include "app/kvexternaltoollauncher.h"

#include "toolkit/core/kvplainmessagebox.h"

#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/notices/zelcustomtoolview.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>

namespace velden::base_configurator {

using config_toolkit::showPlainMessage;

using velden::config_toolkit::KvDesignFileManager;
using velden::config_toolkit::KvDesignFileUserPrompts;
using velden::config_toolkit::ZelCustomToolView;

namespace {

// Looks the text up in the main window's translation context, so these strings share that window's
// translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("velden::base_configurator::KvConfiguratorMainWindow", text);
}

// The argument in double quotes, every character that could pass for a line break, a
// separator or nothing (line and paragraph breaks, tabs, controls, format characters) and
// the quote and backslash themselves written as escapes: one argument is one line, and
// what it holds can be read off it.
QString quotedArgument(const QString &argument)
{
    QString text = QStringLiteral("\"");
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        // A valid surrogate pair is copied as is. A lone surrogate falls through to the category
        // test as Other_Surrogate and is escaped.
        if (c.isHighSurrogate() && i + 1 < argument.size() && argument.at(i + 1).isLowSurrogate()) {
            text += c;
            text += argument.at(++i);
            continue;
        }
        switch (c.unicode()) {
        // For example, a"b becomes "a\"b", and a backslash is doubled.
        case '"': text += QStringLiteral("\\\""); continue;
        case '\\': text += QStringLiteral("\\\\"); continue;
        case '\n': text += QStringLiteral("\\n"); continue;
        case '\r': text += QStringLiteral("\\r"); continue;
        case '\t': text += QStringLiteral("\\t"); continue;
        default: break;
        }
        const QChar::Category category = c.category();
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format
                            || category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned
                            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
                            || (category == QChar::Separator_Space && c != QLatin1Char(' '));
        if (hidden)
            text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text + QLatin1Char('"');
}

QString argumentLines(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return tr("Arguments: none");
    QStringList lines{tr("Arguments:")};
    for (const QString &argument : arguments)
        lines.append(QStringLiteral("  ") + quotedArgument(argument));
    return lines.join(QLatin1Char('\n'));
}

void reportStartFailure(KvDesignFileManager *manager, const ZelCustomToolView &info)
{
    // The command text is passed as foreign text to the manager's warning.
    manager->showWarning(tr("Failed to start external command."),
                         KvDesignFileUserPrompts::foreignText(externalToolCommandText(info)), QString());
}

// Yes saves first, No launches without saving, Cancel (or a failed save) launches nothing.
bool saveBeforeLaunch(KvDesignFileManager *manager)
{
    // An unmodified design launches without a question.
    if (!manager->isModified())
        return true;
    QMessageBox::StandardButton answer;
    {
        KvDesignFileUserPrompts prompts;
        answer = prompts.askSaveForExternalTool(true, QString());
    }
    // A failed save returns false and so cancels the launch.
    if (answer == QMessageBox::Yes)
        return manager->save(true);
    return answer == QMessageBox::No;
}

} // namespace

QString externalToolCommandText(const ZelCustomToolView &info)
{
    // Arguments are joined with plain spaces and no quoting. This text only serves messages, where
    // an argument containing a space cannot be told apart from two.
    return QStringLiteral("%1 %2").arg(info.path(), info.cmdArgs().join(QLatin1Char(' ')));
}

bool launchExternalTool(QWidget *window, KvDesignFileManager *manager, const ZelCustomToolView &info)
{
    // The guard is tested after each dialog below. If the manager was destroyed meanwhile, nothing
    // is saved or started.
    const QPointer<KvDesignFileManager> guard(manager);
    const QString program = info.path();
    if (program.isEmpty()) {
        showPlainMessage(window, QMessageBox::Critical,
                         tr("Unable to determine the path of the tool to launch. Check the Notice List for the cause."));
        return false;
    }
    // A relative path would resolve against the current folder, the design's.
    if (QFileInfo(program).isRelative()) {
        showPlainMessage(window, QMessageBox::Critical,
                         tr("The path of the tool to launch is not absolute, so the tool is not started:\n%1")
                             .arg(program));
        return false;
    }
    const QFileInfo file(program);
    // A folder, a missing file or a non-executable file is reported the same way as a failed
    // start.
    if (!file.isFile() || !file.isExecutable()) {
        reportStartFailure(manager, info);
        return false;
    }
    // No is the default button, so dismissing the dialog declines the launch.
    const QMessageBox::StandardButton confirmed =
        showPlainMessage(window, QMessageBox::Question, tr("Launch this external tool?\nProgram: %1").arg(program),
                         argumentLines(info.cmdArgs()), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (confirmed != QMessageBox::Yes || !guard)
        return false;
    if (!saveBeforeLaunch(manager) || !guard)
        return false;

    QProcess process;
    process.setProgram(program);
    process.setArguments(info.cmdArgs());
    // Both output channels go to the null device. The tool's output is never shown or logged.
    process.setStandardOutputFile(QProcess::nullDevice(), QIODevice::Truncate);
    process.setStandardErrorFile(QProcess::nullDevice(), QIODevice::Truncate);
    // The detached tool keeps running after this QProcess object goes out of scope. No working
    // directory is set here.
    if (!process.startDetached()) {
        qCWarning(lcLocal) << "Failed to start external command" << program;
        reportStartFailure(manager, info);
        return false;
    }
    return true;
}

} // namespace velden::base_configurator
