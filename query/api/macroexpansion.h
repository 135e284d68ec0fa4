#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;
class ProjectInfo;
class Tool;

/// The context in which a tool's template is expanded.
struct MacroContext
{
    IOrvaneEnv *environment = nullptr;
    /// May be null.
    const ProjectInfo *project = nullptr;
    /// May be empty.
    std::shared_ptr<const Tool> tool;
    /// Caller-given names and the values they expand to, before any built-in name.
    QMap<QString, QString> variables;
};

/// The expansion results: 0 expanded, 1 asks the caller to leave the item out, 2 failed.
enum MacroExpansionStatus : int { MacroExpanded = 0, MacroIgnored = 1, MacroFailed = 2 };

/// Appends the expanded text to output and, unless expanded, one message and a line feed to errors.
using MacroTextExpander =
    std::function<int(const MacroContext &context, const QString &input, QString &output, QString &errors)>;
/// Splits the template at blanks, expands each part on its own and appends the arguments
/// (only when all expanded); otherwise one message and a line feed go to errors.
using MacroArgumentExpander = std::function<int(const MacroContext &context, const QString &input,
                                                QStringList &arguments, QString &errors)>;

/// The query layer installs its evaluator here, so that tools and programs can expand their
/// templates without depending on it; empty functions remove it.
void setMacroExpanders(MacroTextExpander text, MacroArgumentExpander arguments);
/// Whether both expansions are installed.
bool hasMacroExpanders();

/// The installed text expansion; without one it fails with a message. Never throws.
int expandMacroText(const MacroContext &context, const QString &input, QString &output, QString &errors);
/// The installed argument-list expansion; without one it fails with a message. Never throws.
int expandMacroArguments(const MacroContext &context, const QString &input, QStringList &arguments,
                         QString &errors);

} // namespace tessaly::zel::zelqueryapi
