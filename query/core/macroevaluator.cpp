/*
 * Expands "$$name:arg:...$$" sequences in tool command templates. scan walks the template, turns
 * "\$" into "$", and hands each literal character and each sequence's Expansion to a Sink.
 * TextSink joins everything into one string for evaluate, while ArgumentSink turns each
 * space-separated part into arguments for evaluateArguments. dispatch splits a sequence at ':' and
 * looks its name up first in the caller's predefined values, then in the handler table filled by
 * the constructor. The checks at the end help handlers validate argument counts, context and
 * choices, and installMacroEvaluator registers both entry points, creating a new evaluator for
 * every call.
 */
#include "query/core/macroevaluator.h"

#include "query/api/appinfo.h"
#include "query/api/iorvaneenv.h"
#include "query/api/macroexpansion.h"
#include "query/api/projectinfo.h"
#include "query/api/tool.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <exception>

namespace tessaly::zel::zelqueryapi {

// Receives the pieces of one scan: literal characters and sequence expansions.
class MacroEvaluator::Sink
{
public:
    virtual ~Sink() = default;
    virtual void literal(QChar c) = 0;
    virtual void expansion(const Expansion &value) = 0;
};

class MacroEvaluator::TextSink : public Sink
{
public:
    // Holds a reference, so the output string must outlive the sink; it is appended to and never
    // cleared.
    explicit TextSink(QString &output) : m_output(output) {}
    void literal(QChar c) override { m_output += c; }
    void expansion(const Expansion &value) override { m_output += value.text; }

private:
    QString &m_output;
};

// Builds the arguments of one blank-free part of a template: the part is one argument, except
// that an expansion of several arguments splits it at its own boundaries.
class MacroEvaluator::ArgumentSink : public Sink
{
public:
    void literal(QChar c) override
    {
        m_current += c;
        m_hasContent = true;
    }
    void expansion(const Expansion &value) override
    {
        // A plain expansion joins the argument being built, so "-I$$X$$" stays one argument.
        if (!value.isArgumentList) {
            m_current += value.text;
            m_hasContent = true;
            return;
        }
        // An argument list splits the current argument at its own boundaries. Example:
        // "-I$$X$$/inc" with X giving ["a", "b"] yields "-Ia" and "b/inc". An empty list adds
        // nothing.
        for (qsizetype i = 0; i < value.arguments.size(); ++i) {
            if (i > 0) {
                m_arguments.append(m_current);
                m_current.clear();
            }
            m_current += value.arguments.at(i);
            m_hasContent = true;
        }
    }
    QStringList finish()
    {
        // The flag decides whether a part yields an argument. An expansion to empty text yields
        // one empty argument, while an empty argument list alone yields none.
        if (m_hasContent)
            m_arguments.append(m_current);
        return m_arguments;
    }

private:
    QStringList m_arguments;
    QString m_current;
    bool m_hasContent = false;
};

void MacroEvaluator::Expansion::setText(const QString &value)
{
    // Resets any earlier argument list, so a reused Expansion is never taken for a list.
    text = value;
    arguments.clear();
    isArgumentList = false;
}

void MacroEvaluator::Expansion::setArguments(const QStringList &values, const QString &separator)
{
    // The joined text is what TextSink writes, so a list still expands inside a single string.
    text = values.join(separator);
    arguments = values;
    isArgumentList = true;
}

MacroEvaluator::MacroEvaluator(IOrvaneEnv *environment, const ProjectInfo *project)
    : environment(environment), project(project)
{
    // applicationKind is only assigned when application info is loaded and present; an exception
    // sets it to 0.
    if (applicationLoaded()) {
        try {
            if (const std::shared_ptr<AppInfo> app = environment->appInfo())
                applicationKind = app->dataKind();
        } catch (const std::exception &) {
            applicationKind = 0;
        }
    }

    // Several names map to the same handler, for example PROJECT_DIR and PROJECTDIR.
    handlers.insert(QStringLiteral("FINDFILE"), &MacroEvaluator::evalFindFile);
    handlers.insert(QStringLiteral("FINDDIR"), &MacroEvaluator::evalFindDir);
    handlers.insert(QStringLiteral("DEVICE_SUPPORT_LIB"), &MacroEvaluator::evalDeviceSupportLib);
    handlers.insert(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), &MacroEvaluator::evalDeviceSupportLibOpt);
    handlers.insert(QStringLiteral("MPN_LIST_OPT"), &MacroEvaluator::evalMpnListOpt);
    handlers.insert(QStringLiteral("PROJECT_DIR"), &MacroEvaluator::evalProjectDir);
    handlers.insert(QStringLiteral("PROJECTDIR"), &MacroEvaluator::evalProjectDir);
    handlers.insert(QStringLiteral("DEVICE"), &MacroEvaluator::evalDevice);
    handlers.insert(QStringLiteral("ADDITIONAL_DEVICES"), &MacroEvaluator::evalAdditionalDevices);
    handlers.insert(QStringLiteral("TOOLPATH"), &MacroEvaluator::evalToolPath);
    handlers.insert(QStringLiteral("TOOL_DIR"), &MacroEvaluator::evalToolDir);
    handlers.insert(QStringLiteral("TOOLDIR"), &MacroEvaluator::evalToolDir);
    handlers.insert(QStringLiteral("APP_DIR"), &MacroEvaluator::evalAppDir);
    handlers.insert(QStringLiteral("APPDIR"), &MacroEvaluator::evalAppDir);
    handlers.insert(QStringLiteral("BSPDIR"), &MacroEvaluator::evalBspDir);
    handlers.insert(QStringLiteral("BSP_DIR"), &MacroEvaluator::evalBspDir);
    handlers.insert(QStringLiteral("CFGARGS"), &MacroEvaluator::evalCfgArgs);
    handlers.insert(QStringLiteral("APPINFO"), &MacroEvaluator::evalAppInfo);
}

MacroEvaluator::~MacroEvaluator() = default;

MacroEvaluator::EvalStatus MacroEvaluator::evaluate(const std::shared_ptr<const Tool> &tool, const QString &input,
                                                    QString &output, QString &errors) const
{
    // The expansion is appended to output, which is not cleared first.
    TextSink sink(output);
    return scan(tool, input, sink, errors);
}

MacroEvaluator::EvalStatus MacroEvaluator::evaluateArguments(const std::shared_ptr<const Tool> &tool,
                                                             const QString &input, QStringList &arguments,
                                                             QString &errors) const
{
    QStringList built;
    // Parts are split at single spaces before any expansion, so a sequence must not contain a
    // space. Spaces produced by an expansion do not split arguments.
    const QStringList parts = input.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        ArgumentSink sink;
        const EvalStatus status = scan(tool, part, sink, errors);
        // On failure the arguments are left untouched; the parts built so far are discarded.
        if (status != Ok)
            return status;
        built += sink.finish();
    }
    arguments += built;
    return Ok;
}

// Copies the input, replacing each "$$...$$" sequence by its expansion and "\$" by "$".
// What an expansion produced goes straight to the sink and is never looked at again.
MacroEvaluator::EvalStatus MacroEvaluator::scan(const std::shared_ptr<const Tool> &tool, const QString &input,
                                                Sink &sink, QString &errors) const
{
    const qsizetype len = input.size();
    const QChar dollar(QLatin1Char('$'));
    const QChar backslash(QLatin1Char('\\'));
    qsizetype i = 0;
    while (i < len) {
        const bool hasNext = i + 1 < len;
        // A "$$" opens a sequence; the scan then looks for the closing "$$".
        if (hasNext && input.at(i) == dollar && input.at(i + 1) == dollar) {
            QString content;
            qsizetype p = i + 2;
            bool closed = false;
            // Stops one character early so that input.at(p + 1) is always valid; an unclosed
            // sequence falls through to the error below.
            while (p < len - 1) {
                if (input.at(p) == dollar && input.at(p + 1) == dollar) {
                    p += 2;
                    // Four characters since the opening means nothing lay between the markers, as
                    // in "$$$$".
                    if (p - i == 4) {
                        errors += QCoreApplication::translate("MacroEvaluator",
                                                              "empty pseudo variable sequence '$$$$' is not "
                                                              "allowed: %1")
                                      .arg(input)
                                  + QLatin1Char('\n');
                        return Error;
                    }
                    closed = true;
                    break;
                }
                // Inside a sequence "\$" becomes a literal "$" in the content, so a "$$" can be
                // escaped.
                if (input.at(p) == backslash && input.at(p + 1) == dollar) {
                    content += dollar;
                    p += 2;
                } else {
                    content += input.at(p);
                    p += 1;
                }
            }
            // The whole input, not just the sequence, is quoted in the message.
            if (!closed) {
                errors += QCoreApplication::translate("MacroEvaluator", "missing trailing '$$' characters: %1")
                              .arg(input)
                          + QLatin1Char('\n');
                return Error;
            }
            Expansion result;
            QString error;
            // On failure the handler's message is added to errors and scanning stops. Pieces
            // already given to the sink stay there, so evaluate's output may hold a partial
            // expansion.
            const EvalStatus status = dispatch(tool, content, result, error);
            if (status != Ok) {
                errors += error + QLatin1Char('\n');
                return status;
            }
            sink.expansion(result);
            i = p;
        } else if (hasNext && input.at(i) == backslash && input.at(i + 1) == dollar) {
            sink.literal(dollar);
            i += 2;
        } else {
            sink.literal(input.at(i));
            i += 1;
        }
    }
    return Ok;
}

MacroEvaluator::EvalStatus MacroEvaluator::dispatch(const std::shared_ptr<const Tool> &tool, const QString &content,
                                                    Expansion &result, QString &error) const
{
    // Empty parts are kept so argument positions hold. "FINDFILE:bsp:x" gives ["FINDFILE", "bsp",
    // "x"], and handlers receive the name as the first part.
    const QStringList parts = content.split(QLatin1Char(':'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    const QString &name = parts.constFirst();
    // A predefined value shadows a handler of the same name, and any arguments after its name are
    // ignored.
    const auto predefined = predefinedValues.constFind(name);
    if (predefined != predefinedValues.cend()) {
        result.setText(predefined.value());
        return Ok;
    }
    const auto handler = handlers.constFind(name);
    if (handler == handlers.cend()) {
        error = QStringLiteral("pseudo variable '") + name + QStringLiteral("' is not a valid value");
        return Error;
    }
    try {
        return (this->*handler.value())(tool, parts, result, error);
    } catch (const std::exception &e) {
        // The project, application and tool behind the interfaces are not ours; whatever they
        // throw ends this sequence, not the caller.
        result.clear();
        error = QStringLiteral("'%1': %2").arg(name, QString::fromUtf8(e.what()));
        return Error;
    }
}

bool MacroEvaluator::applicationLoaded() const
{
    // A missing environment, or one that throws, counts as no application.
    if (!environment)
        return false;
    try {
        return environment->isLoaded(LoadFlags::APP_INFO);
    } catch (const std::exception &) {
        return false;
    }
}

QString MacroEvaluator::toolsDirectory() const
{
    return environment ? environment->resolvedToolsDir() : QString();
}

namespace {

// "a", "a and b", "a, b and c".
QString englishList(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.constLast();
}

bool checkChoice(const QString &name, const QString &value, const QStringList &allowed, const QString &tail,
                 QStringList &messages)
{
    // The match is exact and case-sensitive.
    if (allowed.contains(value))
        return true;
    messages.append(QStringLiteral("invalid argument '%1' for '%2'. ").arg(value, name) + tail);
    return false;
}

} // namespace

bool MacroEvaluator::checkArgumentCount(const QString &name, int given, const QStringList &expected,
                                        QStringList &messages)
{
    if (given == expected.size())
        return true;
    // Example: name "X", given 2 and expected ["a", "b", "c"] give "... for 'X' pseudo variable,
    // expected 3 (a, b and c), got 2".
    messages.append(QStringLiteral("invalid number of arguments for '%1' pseudo variable, expected %2 (%3), got %4")
                        .arg(name)
                        .arg(expected.size())
                        .arg(englishList(expected))
                        .arg(given));
    return false;
}

bool MacroEvaluator::checkContext(const QString &name, int context, const std::shared_ptr<const Tool> &tool,
                                  QStringList &messages) const
{
    bool present = false;
    QString what;
    switch (context) {
    case ProjectContext:
        present = project != nullptr;
        what = QStringLiteral("a project");
        break;
    case ApplicationContext:
        present = applicationLoaded();
        what = QStringLiteral("an application");
        break;
    default:
        // Any context other than project or application is treated as requiring a tool.
        present = tool != nullptr;
        what = QStringLiteral("a tool");
        break;
    }
    if (!present)
        messages.append(QStringLiteral("'%1' must be used in the context of %2.").arg(name, what));
    return present;
}

bool MacroEvaluator::checkRegularExpression(const QString &name, const QString &pattern, QStringList &messages)
{
    // Only checks that the pattern compiles; nothing is matched here.
    if (QRegularExpression(pattern).isValid())
        return true;
    messages.append(QStringLiteral("invalid argument '%1' for '%2'. It was not a valid regular expression.")
                        .arg(pattern, name));
    return false;
}

bool MacroEvaluator::checkSearchScope(const QString &name, const QString &value, QStringList &messages)
{
    return checkChoice(name, value,
                       {QStringLiteral("bsp"), QStringLiteral("project"), QStringLiteral("all"),
                        QStringLiteral("bsp_project")},
                       QStringLiteral("Must be 'bsp', 'project', 'all', or 'bsp_project'."), messages);
}

bool MacroEvaluator::checkReturnType(const QString &name, const QString &value, QStringList &messages)
{
    return checkChoice(name, value, {QStringLiteral("absolute"), QStringLiteral("relative"), QStringLiteral("full")},
                       QStringLiteral("Must be 'relative', 'absolute', or 'full'"), messages);
}

bool MacroEvaluator::checkToolReturnType(const QString &name, const QString &value, QStringList &messages)
{
    return checkChoice(name, value,
                       {QStringLiteral("absolute"), QStringLiteral("relative"), QStringLiteral("zel3x_zel2x")},
                       QStringLiteral("Must be 'relative', 'absolute', or 'zel3x_zel2x'"), messages);
}

bool MacroEvaluator::checkFailType(const QString &name, const QString &value, QStringList &messages)
{
    return checkChoice(name, value, {QStringLiteral("project"), QStringLiteral("error"), QStringLiteral("ignore")},
                       QStringLiteral("Must be 'project', 'error', or 'ignore'."), messages);
}

void installMacroEvaluator()
{
    setMacroExpanders(
        [](const MacroContext &context, const QString &input, QString &output, QString &errors) {
            // A new evaluator per call, with the context's variables copied in as predefined
            // values; the status is returned as an int.
            MacroEvaluator evaluator(context.environment, context.project);
            evaluator.predefinedValues = context.variables;
            return int(evaluator.evaluate(context.tool, input, output, errors));
        },
        [](const MacroContext &context, const QString &input, QStringList &arguments, QString &errors) {
            MacroEvaluator evaluator(context.environment, context.project);
            evaluator.predefinedValues = context.variables;
            return int(evaluator.evaluateArguments(context.tool, input, arguments, errors));
        });
}

} // namespace tessaly::zel::zelqueryapi
