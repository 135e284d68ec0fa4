/*
 * Reads parameterized SVG files and checks them against a map of substitutions.
 * readParameterizedSvg first parses only as far as the document type declaration to collect the
 * internal entity values as defaults, then rereads the whole file as text and strips that
 * declaration. checkParameterizedSvg parses the stripped text with a ZelSvgEntityResolver, so
 * every entity reference reaches the resolver, which records used and missing substitution names.
 * The defaults must be handed to the resolver before parsing, and its name sets are read only
 * after the parse has ended.
 */
#include "toolkit/paramview/zelparameterizedsvg.h"

#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

namespace velden::config_toolkit {

namespace {

// Free functions have no QObject tr, so translations use the fixed context "ZelParameterizedSvg".
QString tr(const char *text)
{
    return QCoreApplication::translate("ZelParameterizedSvg", text);
}

const QRegularExpression &doctypePattern()
{
    // Lazy match from "<!DOCTYPE" to the first closing ">", taking an internal subset in brackets
    // along; for example, all of <!DOCTYPE svg [<!ENTITY w "10">]> is matched, not just the part
    // up to the ">" inside the subset.
    static const QRegularExpression pattern(QStringLiteral("(<!DOCTYPE[\\s\\S]*?(\\[[\\s\\S]*?\\])?\\s*>)"));
    return pattern;
}

QString xmlEscaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // Each special character becomes its predefined entity, for example "a<b" becomes "a&lt;b", so
    // a substituted value can only ever be text.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': result += QLatin1String("&amp;"); break;
        case '<': result += QLatin1String("&lt;"); break;
        case '>': result += QLatin1String("&gt;"); break;
        case '"': result += QLatin1String("&quot;"); break;
        case '\'': result += QLatin1String("&apos;"); break;
        default: result += c;
        }
    }
    return result;
}

KvErrorInfo tooLarge(const QString &filePath)
{
    return makeErrorInfo(tr("input file '%1' is larger than %2 bytes").arg(filePath, QString::number(kMaxParameterizedSvgFileSize)));
}

QString pluralEnding(std::size_t count)
{
    // Only a count of exactly 1 drops the "s"; 0 and 2 both give "variables".
    return count == 1 ? QString() : QStringLiteral("s");
}

} // namespace

KvResultOrError<ZelParameterizedSvg> readParameterizedSvg(const QString &filePath)
{
    ZelParameterizedSvg svg;
    // A pipe or a device never blocks the read, and a larger file is refused unread.
    KvInputFile file(filePath, kMaxParameterizedSvgFileSize);
    if (file.status() == KvInputFile::Status::Missing)
        return makeErrorInfo(tr("input file '%1' not found").arg(filePath));
    // A regular file over the cap gets the size message; any other open failure reports the file's
    // own error text.
    if (!file.isOpen()) {
        const QFileInfo info(filePath);
        if (info.isFile() && info.size() > kMaxParameterizedSvgFileSize)
            return tooLarge(filePath);
        return makeErrorInfo(file.errorString());
    }
    {
        QXmlStreamReader reader(&file.device());
        // Error is checked before each step; the first pass sees the initial no-token state, and a
        // file without a declaration is read to its end.
        while (!reader.atEnd()) {
            if (reader.hasError())
                return makeErrorInfo(tr("error parsing '%1' - %2").arg(filePath, reader.errorString()));
            if (reader.tokenType() == QXmlStreamReader::DTD) {
                const QXmlStreamEntityDeclarations declarations = reader.entityDeclarations();
                for (const QXmlStreamEntityDeclaration &declaration : declarations) {
                    // An external entity has no value of its own and is never fetched.
                    if (!declaration.systemId().isEmpty() || !declaration.publicId().isEmpty())
                        continue;
                    // Assignment by name, so when a name is declared twice the later value stays.
                    svg.defaultValues[declaration.name().toString()] = declaration.value().toString();
                }
                // The defaults are all in the declaration, so the body is not parsed here.
                break;
            }
            reader.readNext();
        }
    }

    // The reader has consumed part of the device, so reading restarts at the beginning, with line
    // endings normalized.
    file.device().seek(0);
    file.device().setTextModeEnabled(true);
    const KvResultOrError<QByteArray> bytes = file.readAll();
    // Any failure of readAll is reported as the size error.
    if (!bytes)
        return tooLarge(filePath);
    svg.content = QString::fromUtf8(bytes.value());
    // Every occurrence is removed; without the declaration the reader cannot expand entities
    // itself and asks the resolver for each one.
    svg.content.remove(doctypePattern());
    return svg;
}

ZelSvgEntityResolver::ZelSvgEntityResolver(const std::map<QString, QString> &substitutions)
    : m_substitutions(substitutions)
{
}

ZelSvgEntityResolver::~ZelSvgEntityResolver() = default;

QString ZelSvgEntityResolver::resolveUndeclaredEntity(const QString &name)
{
    // A substitution wins over a default: with substitution w=20 and default w=10 the answer is
    // "20" and w is counted as used.
    if (const auto found = m_substitutions.find(name); found != m_substitutions.end()) {
        m_usedSubstitutionNames.insert(name);
        return limited(found->second);
    }
    // Recorded as missing even when a default then answers, so "missing" means only that no
    // substitution was given.
    m_missingSubstitutionNames.insert(name);
    if (const auto found = m_defaultValues.find(name); found != m_defaultValues.end())
        return limited(found->second);
    return QString();
}

QString ZelSvgEntityResolver::limited(const QString &value)
{
    // After the cap was passed every answer is a null string, the same as for an unknown name.
    if (m_expansionLimitReached)
        return QString();
    QString escaped = xmlEscaped(value);
    // The escaped length counts, for example "a&b" adds 7 characters as "a&amp;b"; the answer that
    // crosses the cap is counted and refused.
    m_expandedSize += escaped.size();
    if (m_expandedSize > kMaxSvgEntityExpansion) {
        m_expansionLimitReached = true;
        return QString();
    }
    // An empty answer must stay non-null, or the reader takes it as unresolved.
    if (escaped.isNull())
        escaped = QLatin1String("");
    return escaped;
}

void ZelSvgEntityResolver::setDefaultValues(const std::map<QString, QString> &values)
{
    if (&values != &m_defaultValues)
        m_defaultValues = values;
}

QString ZelSvgEntityResolver::defaultValue(const QString &name) const
{
    const auto found = m_defaultValues.find(name);
    return found != m_defaultValues.end() ? found->second : QString();
}

std::vector<ZelParamImageIssue> makeParamImageIssues(const KvErrorInfo &error, const QString &context,
                                                     const std::vector<std::pair<QString, QString>> &details)
{
    // Code 0 is treated as success and yields no issue.
    if (error.code() == 0)
        return {};
    return {ZelParamImageIssue{error.code(), error.message(), context, details}};
}

std::vector<ZelParamImageIssue> checkParameterizedSvg(const QString &filePath,
                                                      const std::map<QString, QString> &substitutions,
                                                      const QString &context)
{
    // Without substitutions the file is never opened.
    if (substitutions.empty())
        return {};
    const KvResultOrError<ZelParameterizedSvg> svg = readParameterizedSvg(filePath);
    if (!svg)
        return makeParamImageIssues(svg.error(), context, {});

    ZelSvgEntityResolver resolver(substitutions);
    resolver.setDefaultValues(svg.value().defaultValues);
    QXmlStreamReader reader(svg.value().content);
    reader.setEntityResolver(&resolver);
    while (!reader.atEnd()) {
        reader.readNext();
        // The first parse error ends the check with that single issue.
        if (reader.hasError())
            return makeParamImageIssues(
                makeErrorInfo(tr("error parsing '%1' - %2").arg(filePath, reader.errorString())), context, {});
    }

    std::vector<ZelParamImageIssue> issues;
    const std::set<QString> &missing = resolver.missingSubstitutionNames();
    // The set keeps names sorted, so references to w and h produce "2 variables ... : h, w".
    if (!missing.empty()) {
        const QStringList names(missing.begin(), missing.end());
        issues = makeParamImageIssues(
            makeErrorInfo(tr("The parameterized image in '%1' refers to %2 variable%3 that are not specified in the "
                             "corresponding image parameter in the personality: %4")
                              .arg(filePath, QString::number(missing.size()), pluralEnding(missing.size()),
                                   names.join(QStringLiteral(", ")))),
            context, {});
    }

    QStringList leftOver;
    // Substitutions the resolver never asked for are only logged, not returned as issues.
    for (const auto &[name, value] : substitutions) {
        if (!resolver.usedSubstitutionNames().count(name))
            leftOver.append(name);
    }
    // The comparison ignores case, so "logo.SVG" passes.
    if (QFileInfo(filePath).suffix().toLower() != QLatin1String("svg"))
        qCWarning(lcLocal).noquote()
            << tr("image parameter file '%1' does not have an .svg file extension, but substitutions were "
                  "performed for it")
                   .arg(filePath);
    if (!leftOver.isEmpty())
        qCDebug(lcDevelopment).noquote()
            << tr("%1 parameter%2 specified in substitution list but not used in '%3': %4")
                   .arg(QString::number(leftOver.size()), pluralEnding(std::size_t(leftOver.size())), filePath,
                        leftOver.join(QStringLiteral(", ")));
    return issues;
}

} // namespace velden::config_toolkit
