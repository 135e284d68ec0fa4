#pragma once

#include <QDir>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ISettings;
class Logger;
class OrvanePackDb;
class QueryAPIErrorList;

/// Reads the pack registry files ("*.json") of one registry folder: a content pack goes into
/// the packs database (or, an early access pack the user has not enabled, into its disabled
/// records); any other registry file may name an external tool folder. Every problem goes to
/// the error list and the log, and only that file is skipped. Files, and tool folders, that
/// another user could have written are not used.
class PackScanner
{
public:
    /// Nothing is owned; all four must outlive the scanner. Tool folders are appended to the list.
    PackScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<OrvanePackDb> packDb,
                QStringList &externalToolDirectories);

    /// Reads the folder's registry files; settings (may be empty) give the enabled early access
    /// feature id. Always true.
    bool scan(const QDir &directory, const std::shared_ptr<ISettings> &settings);

    /// The first folder at or above a candidate that holds "zelprops.json", else the first
    /// that holds "props.json"; empty when none.
    static QString findToolsRoot(const QStringList &candidates);

private:
    void scanFile(const QDir &directory, const QString &fileName, const QString &enabledFeatureId);
    void readContentPack(const QDir &directory, const QString &fileName, const QJsonObject &top,
                         const QString &enabledFeatureId);
    void readOtherFile(const QDir &directory, const QString &fileName, const QJsonObject &top);

    bool readString(const QString &fileName, const QJsonObject &top, const QString &key, QString &out);
    bool readInteger(const QString &fileName, const QJsonObject &top, const QString &key, int &out);

    void fileProblem(const QString &text);
    void log(int level, const QString &text);

    Logger &m_logger;
    QueryAPIErrorList &m_errors;
    std::shared_ptr<OrvanePackDb> m_packDb;
    QStringList &m_externalToolDirectories;
};

} // namespace tessaly::zel::zelqueryapi
