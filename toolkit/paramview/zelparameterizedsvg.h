#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>
#include <QXmlStreamEntityResolver>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace velden::config_toolkit {

/// The largest parameterized SVG file that is read, in bytes.
constexpr std::int64_t kMaxParameterizedSvgFileSize = 8 * 1024 * 1024;
/// The most replacement text (after escaping) one reading may insert, in characters.
constexpr std::int64_t kMaxSvgEntityExpansion = 1024 * 1024;

/// A parameterized SVG file: its text without document type declaration, and the defaults
/// that declaration gave its entities.
struct ZelParameterizedSvg
{
    QString content;
    std::map<QString, QString> defaultValues;
};

/// Reads the entity defaults and the text of the file; files over the size cap are refused.
KvResultOrError<ZelParameterizedSvg> readParameterizedSvg(const QString &filePath);

/// Answers the reader's entity references from the substitutions, else from the file's
/// defaults. Every answer is escaped, so it is always text, never markup or a further
/// reference; once the answers exceed the expansion cap, none is given any more.
class ZelSvgEntityResolver : public QXmlStreamEntityResolver
{
public:
    explicit ZelSvgEntityResolver(const std::map<QString, QString> &substitutions);
    ~ZelSvgEntityResolver() override;

    QString resolveUndeclaredEntity(const QString &name) override;

    void setDefaultValues(const std::map<QString, QString> &values);
    QString defaultValue(const QString &name) const;
    const std::set<QString> &usedSubstitutionNames() const { return m_usedSubstitutionNames; }
    const std::set<QString> &missingSubstitutionNames() const { return m_missingSubstitutionNames; }
    /// Whether an answer was refused because of the expansion cap.
    bool expansionLimitReached() const { return m_expansionLimitReached; }

private:
    QString limited(const QString &value);

    std::map<QString, QString> m_substitutions;
    std::map<QString, QString> m_defaultValues;
    std::set<QString> m_usedSubstitutionNames;
    std::set<QString> m_missingSubstitutionNames;
    std::int64_t m_expandedSize = 0;
    bool m_expansionLimitReached = false;
};

/// One finding of checkParameterizedSvg.
struct ZelParamImageIssue
{
    int code = 0;
    QString message;
    QString context;
    std::vector<std::pair<QString, QString>> details;
};

/// No issue for success, else one issue built from the error, context and details.
std::vector<ZelParamImageIssue> makeParamImageIssues(const KvErrorInfo &error, const QString &context,
                                                     const std::vector<std::pair<QString, QString>> &details);

/// Checks the file against the substitutions: at most one issue (unreadable file, parse
/// error, references without substitution); a wrong extension and unused substitutions are
/// only logged. An empty map reads nothing.
std::vector<ZelParamImageIssue> checkParameterizedSvg(const QString &filePath,
                                                      const std::map<QString, QString> &substitutions,
                                                      const QString &context);

} // namespace velden::config_toolkit
