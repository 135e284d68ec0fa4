/*
 * Keeps one process-wide pair of expansion functions that the query layer installs, and forwards
 * each text or argument-list expansion to the installed one. A missing expander, or one that
 * throws, becomes MacroFailed with one line appended to errors, so callers only ever get a status
 * code.
 */
#include "query/api/macroexpansion.h"

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

struct Expanders
{
    MacroTextExpander text;
    MacroArgumentExpander arguments;
};

Expanders &installedExpanders()
{
    // A function-local static built on first use, so the pair exists before any install and both
    // functions start empty.
    static Expanders expanders;
    return expanders;
}

int notAvailable(QString &errors)
{
    errors += QStringLiteral("pseudo variables cannot be expanded: no evaluator is installed\n");
    return MacroFailed;
}

// An installed expander is not meant to throw; should one do so anyway the caller still gets
// a failure with a message instead of an exception.
template <typename Call>
int guarded(QString &errors, Call &&call)
{
    try {
        return call();
    } catch (const std::exception &e) {
        errors += QString::fromUtf8(e.what()) + QLatin1Char('\n');
    } catch (...) {
        errors += QStringLiteral("pseudo variable expansion failed\n");
    }
    // Reached only after a caught exception, whose message is already appended.
    return MacroFailed;
}

} // namespace

void setMacroExpanders(MacroTextExpander text, MacroArgumentExpander arguments)
{
    // Replaces both together; passing one empty function makes hasMacroExpanders false while the
    // other still works.
    installedExpanders() = {std::move(text), std::move(arguments)};
}

bool hasMacroExpanders()
{
    const Expanders &expanders = installedExpanders();
    return expanders.text && expanders.arguments;
}

int expandMacroText(const MacroContext &context, const QString &input, QString &output, QString &errors)
{
    const MacroTextExpander &expander = installedExpanders().text;
    if (!expander)
        return notAvailable(errors);
    return guarded(errors, [&] { return expander(context, input, output, errors); });
}

int expandMacroArguments(const MacroContext &context, const QString &input, QStringList &arguments,
                         QString &errors)
{
    const MacroArgumentExpander &expander = installedExpanders().arguments;
    if (!expander)
        return notAvailable(errors);
    return guarded(errors, [&] { return expander(context, input, arguments, errors); });
}

} // namespace tessaly::zel::zelqueryapi
