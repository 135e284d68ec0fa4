#pragma once

#include "platform/kvplatformresult.h"
#include "query/api/tool.h"

#include <QAnyStringView>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velden::platform {
class KvTrustChecker;
}

namespace tessaly::zel::zelqueryapi {

class Logger;
class Program;
class QueryAPIErrorList;
class ToolDb;

/// Reads the tools of one directory into a tools database: every tool's "props.json", or the
/// files an external directory's "zelprops.json" lists. Every problem goes to the error list and
/// the log; nothing throws, and one bad file never stops the others from being read.
class ToolsScanner
{
public:
    /// 0 the base tools directory, 1 a pack's "tools" folder: "props.json" of every subfolder;
    /// 2 an external directory: the files of its "zelprops.json", else its own "props.json".
    enum ScanMode : int { BaseToolsMode = 0, PackToolsMode = 1, ExternalDirectoryMode = 2 };

    /// One stat() of a path: what the scanner asks of its candidates and program files.
    struct PathStatus
    {
        bool exists = false;
        bool isDirectory = false;
        bool isRegularFile = false;
        qint64 size = 0;
    };

    ToolsScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ToolDb> toolDb);

    /// True when every candidate props file was absent or accepted. The accepted tools are
    /// added unless some file failed and addDespiteErrors is false. A directory that others
    /// may write to is not read.
    bool scan(const QDir &directory, const ToolSource &source, bool addDespiteErrors, int mode);
    /// True when the file is absent or accepted; an accepted tool is appended to tools.
    bool processTool(const QString &file, const ToolSource &source, QList<std::shared_ptr<Tool>> &tools);
    /// The absolute props-file paths an external directory's index lists.
    QStringList readPropFiles(const QString &path);

    QJsonObject readPropsFile(const QFileInfo &file);
    std::shared_ptr<Tool> readCoreSection(const QJsonObject &top, const QString &file, const ToolSource &source);
    bool processOpt(const QString &file, const std::shared_ptr<Tool> &tool, const QJsonObject &opt);
    bool readToolSection(const QString &file, Tool &tool, const QJsonObject &opt);
    bool readProps(const QString &file, Tool &tool, const QJsonObject &opt);
    bool readPrograms(const QString &file, const std::shared_ptr<Tool> &tool, const QJsonObject &opt);
    bool readProgram(const QString &file, const std::shared_ptr<Tool> &tool, const QString &path,
                     const QJsonObject &entry);
    bool readCodeGenerators(const QString &file, Program &program, const QString &path, const QJsonObject &entry);
    bool readCompat(const QString &file, Program &program, const QString &path, const QJsonObject &entry);
    /// Warns about a missing file or a folder in its place; false when an existing program
    /// file is not trusted (see checkTrusted).
    bool checkProgramFile(const QString &file, const QString &name, const QString &property, const Tool &tool,
                          const QString &value);
    bool readDocumentation(const QString &file, Tool &tool, const QJsonObject &opt);

    bool readString(const QString &file, const QJsonObject &object, const QString &path, const QString &key,
                    QString &out);
    bool readStringList(const QString &file, const QJsonObject &object, const QString &path, const QString &key,
                        QStringList &out);
    static bool readOptionalString(const QJsonObject &object, const QString &key, QString &out);
    static bool readVersion(const QJsonObject &object, const QString &key, Version &out);
    /// A common value comes back as one entry under the empty platform name.
    bool readPlatformValue(const QString &file, const QJsonObject &object, const QString &path, const QString &key,
                           QMap<QString, QJsonValue> &out);

private:
    /// As the public one, with the file's absolute path and folder already known.
    bool processTool(const QString &file, const QString &path, const QString &folder, const ToolSource &source,
                     QList<std::shared_ptr<Tool>> &tools);
    /// As the public one, with the file's folder already known.
    std::shared_ptr<Tool> readCoreSection(const QJsonObject &top, const QString &file, const ToolSource &source,
                                          const QDir &folder);
    // The cores of the readers above, on the member's value (undefined when absent).
    bool readCodeGenerators(const QString &file, Program &program, const QString &path, const QJsonValue &value);
    bool readCompat(const QString &file, Program &program, const QString &path, const QJsonValue &compat);
    bool readStringValue(const QString &file, const QJsonValue &value, const QString &path, QAnyStringView key,
                         QString &out);
    bool readStringListValue(const QString &file, const QJsonValue &value, const QString &path, QAnyStringView key,
                             QStringList &out);
    bool readPlatformValue(const QString &file, const QJsonValue &value, const QString &path, const QString &key,
                           QMap<QString, QJsonValue> &out);

    /// The top object of the file's bytes; null bytes: the file could not be read.
    QJsonObject readPropsFile(const QString &path, const QByteArray *bytes);

    using StoreValue = std::function<void(const QString &key, const QJsonValue &value, const QString *platform)>;

    /// An absent key gives an empty object; a present one must be an object.
    bool readOptionalObject(const QString &file, const QJsonObject &opt, QLatin1String key, QJsonObject &out);
    /// Every member in key order through readPlatformValue, each accepted value stored (platform
    /// null for a common value); a failing member ends the walk only when asked.
    bool readPlatformValues(const QString &file, const QJsonObject &object, const QString &path,
                            bool stopAtFirstFailure, const StoreValue &store);
    void error(const QString &text);
    void warning(const QString &text);
    void log(int level, const QString &text);
    /// A tool folder, or a program that is run, passes the rule of the tools root: it and the
    /// folders above it belong to the user or root and others may not change them. A refusal
    /// is reported with the path.
    bool checkTrusted(const QString &path, bool folder);
    /// The trust check of checkTrusted, unreported.
    velden::platform::KvPlatformStatus trustStatus(const QString &path, bool folder);
    /// Reports a refusal of the path as checkTrusted does; false then.
    bool reportTrust(const velden::platform::KvPlatformStatus &trusted, const QString &path, bool folder);
    /// A relative file of a program must stay inside the tool's folder.
    bool checkInsideTool(const QString &file, const Tool &tool, const QString &path, const QString &key,
                         const QString &value);

    Logger &m_logger;
    QueryAPIErrorList &m_errors;
    std::shared_ptr<ToolDb> m_toolDb;
    /// The trust checks of the scan under way, which examine the folders above the tools
    /// folder once for all its tools; null outside scan().
    velden::platform::KvTrustChecker *m_trust = nullptr;
};

} // namespace tessaly::zel::zelqueryapi
