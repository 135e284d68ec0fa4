/*
 * Writes status text to a StatusConsoleBase. Single messages get a translated prefix and have a
 * trailing Git job suffix moved to the line start, while error lists use the flags of the shared
 * environment's console options. Nothing is written for a null console.
 */
#include "shared/consoleoutput.h"

#include "query/api/queryapierrorlist.h"
#include "shared/consoletext.h"
#include "shared/statusconsolebase.h"
#include "shared/zelenv.h"

#include <QCoreApplication>

namespace tessaly::zel::shared_toolkit {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("shared_toolkit", text);
}
} // namespace

void printToConsole(StatusConsoleBase *console, const QString &text)
{
    if (!console || text.isEmpty())
        return;
    QString line = text;
    moveGitJobSuffixes(line);
    // Single messages go out at level Auto with no flags.
    console->addText(line, StatusConsoleBase::Auto, 0);
}

void printResult(StatusConsoleBase *console, const QString &text, bool /*success*/)
{
    printToConsole(console, text);
}

void printSuccessOrFailure(StatusConsoleBase *console, const QString &text, bool success)
{
    // Example: the text "build (Git#3)" becomes "Git#3>Success: build", so the job prefix stays in
    // front of the translated word; printToConsole then finds no suffix left.
    QString line = (success ? tr("Success: %1") : tr("Failure: %1")).arg(text);
    moveGitJobSuffixes(line);
    printToConsole(console, line);
}

void printStarting(StatusConsoleBase *console, const QString &text)
{
    QString line = tr("Starting: %1").arg(text);
    moveGitJobSuffixes(line);
    printToConsole(console, line);
}

void printErrorWarningSummary(StatusConsoleBase *console, unsigned flags)
{
    if (!console)
        return;
    const ErrorCollection &errors = ZelEnv::instance()->newErrors();
    console->addText(tr("%1 error(s), %2 warning(s)").arg(errors.errorCount()).arg(errors.warningCount()),
                     StatusConsoleBase::Normal, flags);
}

void printErrorList(StatusConsoleBase *console, const QueryAPIErrorList &errors)
{
    if (!console || errors.isEmpty())
        return;
    const ConsoleOptions options = ZelEnv::instance()->consoleOptions();
    // BlankAfter is taken out of every line's flags; the list instead ends with the single empty
    // line added below.
    unsigned flags = options.addFlags & ~unsigned(StatusConsoleBase::BlankAfter) & ~options.removeFlags;
    for (const QueryAPIError &error : errors) {
        console->addText(QCoreApplication::translate("shared_toolkit", error.what()),
                         consoleSeverity(error.severity()), flags);
        // ClearFirst and BlankBefore act only on the first error line.
        flags &= ~unsigned(StatusConsoleBase::ClearFirst | StatusConsoleBase::BlankBefore);
    }
    if (!(options.removeFlags & StatusConsoleBase::BlankAfter))
        console->addText(QString(), StatusConsoleBase::Auto, flags);
}

} // namespace tessaly::zel::shared_toolkit
