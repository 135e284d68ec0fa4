/*
 * Parses and evaluates expression text against one process-wide shared state, and substitutes the
 * `${...}` expressions embedded in larger text. evaluateExpressionText takes the state's mutex and
 * looks the text up in a cache of parsed trees. On a miss it parses by pointing the global scanner
 * at a buffer of the text's Latin-1 bytes, then it evaluates the tree and turns each exception
 * into an error value. substituteExpressions walks the regex matches, evaluates each capture as a
 * string and splices the results between the literal pieces.
 */
#include "toolkit/expressions/kvexprsharedstate.h"

#include "toolkit/expressions/kvexprparsestate.h"
#include "toolkit/expressions/kvexprscanner.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprparser.h"

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QRegularExpression>

#include <atomic>
#include <exception>

namespace velden::config_toolkit::expressions {

namespace {

// Counts calls to parseExpression, that is cache misses plus any direct calls; exprParseCount
// reads it.
std::atomic<std::size_t> parseCount{0};

// The mutex is not recursive: an evaluation that asks for another one on the same thread
// gets an error value instead of a deadlock.
thread_local bool evaluating = false;

// Clears the thread-local flag on every exit path, including early returns and exceptions.
class EvaluatingFlag
{
public:
    EvaluatingFlag() { evaluating = true; }
    ~EvaluatingFlag() { evaluating = false; }
    EvaluatingFlag(const EvaluatingFlag &) = delete;
    EvaluatingFlag &operator=(const EvaluatingFlag &) = delete;
};

// Leaves the scanner reset and without input however the parse ends.
class ScannerInput
{
public:
    // The scanner reads the global exprScannerInput, so the device is installed first; then old
    // buffers are freed and the scanner restarts on it.
    explicit ScannerInput(QIODevice *device)
    {
        exprScannerInput = device;
        resetExprScanner();
        restartExprScanner();
    }
    // This also runs when the parser throws, so no later parse finds a pointer to the destroyed
    // QBuffer.
    ~ScannerInput()
    {
        resetExprScanner();
        exprScannerInput = nullptr;
    }
    ScannerInput(const ScannerInput &) = delete;
    ScannerInput &operator=(const ScannerInput &) = delete;
};

KvExprValue errorValue(const KvExprSharedState &state, const QString &message)
{
    return KvExprValue(state.typeMgr.errorType(), message);
}

QString parseFailure(const parser::KvExprParser::syntax_error &e, const QString &text)
{
    const QString message = QString::fromUtf8(e.what());
    // A syntax error that mentions the EXT_IDENT token gets a longer hint listing likely causes.
    if (message.contains(QLatin1String("EXT_IDENT")))
        return message
               + QObject::tr(". Possible causes: mismatched brackets/quotes/parenthesis, unsupported use of '$idx', "
                             "use of '<' or '>' instead of '&lt;' or '&gt;', etc. Expression: '%1'")
                     .arg(text);
    return message + QObject::tr(". Expression: '%1'").arg(text);
}

} // namespace

KvExprSharedState &exprSharedState()
{
    // Created on first use; one instance serves the whole process.
    static KvExprSharedState state;
    return state;
}

KvExprAstPtr parseExpression(KvExprSharedState &state, const QString &text)
{
    ++parseCount;
    // toLatin1 turns characters outside Latin-1 into '?'. bytes, buffer and input are destroyed in
    // reverse order, so the scanner is reset before the buffer goes away.
    QByteArray bytes = text.toLatin1();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const ScannerInput input(&buffer);
    KvExprParseState parseState(&state.typeMgr);
    parser::KvExprParser parser(parseState);
    // parse fills parseState.root. Errors are left to the caller to catch.
    parser.parse();
    return std::move(parseState.root);
}

std::size_t exprParseCount()
{
    return parseCount.load();
}

KvExprValue evaluateExpressionText(KvExprSharedState &state, const IKvExprContext &context, const QString &text)
{
    // The check comes before the lock. The flag is thread_local, so other threads still just wait
    // for the mutex.
    if (evaluating)
        return errorValue(state, QObject::tr("An expression cannot be evaluated while another one is. Expression: '%1'")
                                     .arg(text));
    // Set before locking; the guards are destroyed in reverse order, so the mutex is released
    // first and the flag cleared after.
    const EvaluatingFlag flag;
    const std::lock_guard<std::mutex> lock(state.mutex);
    const IKvExprAstNode *tree = nullptr;
    try {
        auto cached = state.trees.find(text);
        // On a miss the text is parsed and cached. A parse that throws inserts nothing, so the
        // same text is parsed again next time.
        if (cached == state.trees.end())
            cached = state.trees.emplace(text, parseExpression(state, text)).first;
        // The cache keeps ownership of the tree; this raw pointer is used only while the lock is
        // held.
        tree = cached->second.get();
    } catch (const parser::KvExprParser::syntax_error &e) {
        return errorValue(state, parseFailure(e, text));
    } catch (const std::exception &e) {
        return errorValue(state, QObject::tr("%1 Expression: %2").arg(QString::fromUtf8(e.what()), text));
    } catch (...) {
        return errorValue(state, QObject::tr("%1 Expression: %2").arg(QObject::tr("Unknown failure."), text));
    }
    try {
        // Exceptions from evaluation, such as the operators' KvExprException, become plain error
        // values without the parse hint.
        return tree->evaluate(context, state.typeMgr);
    } catch (const std::exception &e) {
        return errorValue(state, QString::fromUtf8(e.what()));
    } catch (...) {
        return errorValue(state, QObject::tr("Unknown failure."));
    }
}

KvResultOrError<QString> substituteExpressions(const IKvExprContext &context, const QString &text)
{
    // Empty text, or text with no match, returns unchanged without touching the shared state or
    // its mutex.
    if (text.isEmpty())
        return text;
    try {
        QRegularExpressionMatchIterator matches = embeddedExpressionRegex().globalMatch(text);
        if (!matches.hasNext())
            return text;
        KvExprSharedState &state = exprSharedState();
        QString output;
        output.reserve(text.size());
        qsizetype copied = 0;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // Copies the literal piece between the previous match and this one. "a`${1+2}`b"
            // copies "a", then appends the value's text, then "b".
            output += QStringView(text).mid(copied, match.capturedStart() - copied);
            const KvExprValue value =
                evaluateExpressionText(state, context, match.captured(QStringLiteral("expr"))).asString();
            // The first failing expression aborts the whole substitution, and no partial output is
            // returned.
            if (value.isError())
                return makeErrorInfo(value.value().toString());
            output += value.value().toString();
            copied = match.capturedEnd();
        }
        output += QStringView(text).mid(copied);
        return output;
    } catch (const std::exception &e) {
        return makeErrorInfo(QString::fromUtf8(e.what()));
    }
}

// On success the result is appended to output rather than replacing it; in every case the result's
// error is returned.
KvErrorInfo substituteExpressions(const IKvExprContext &context, const QString &text, QString &output)
{
    const KvResultOrError<QString> result = substituteExpressions(context, text);
    if (result.isSuccess() && result.hasValue())
        output += result.value();
    return result.error();
}

const QRegularExpression &embeddedExpressionRegex()
{
    // The lazy .*? stops at the first "}`", and DotMatchesEverythingOption lets an expression span
    // lines.
    static const QRegularExpression regex(QStringLiteral("`\\$\\{(?<expr>.*?)\\}`"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return regex;
}

QString embeddedExpressionPattern()
{
    // A copy of the regex's pattern text, made once.
    static const QString pattern = embeddedExpressionRegex().pattern();
    return pattern;
}

} // namespace velden::config_toolkit::expressions
