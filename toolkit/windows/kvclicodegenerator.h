#pragma once

#include "toolkit/windows/ikvconfigcodegenerator.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QDir;

namespace velden::config_toolkit {
class IKvConfigFileManager;
}

namespace velden::config_toolkit::config_hw::codegen {

/// Generates a configuration's code by running the tool's command-line twin, a program
/// beside the tool's executable that takes the same options. The twin gets an argument
/// list (no shell); its merged output, led by the command that was run, is kept to
/// 16384 characters for the failure message.
class KvCliCodeGenerator : public QObject, public IKvConfigCodeGenerator
{
    Q_OBJECT
public:
    static constexpr int maxOutputLength = 16384;
    static constexpr int defaultWaitLimit = 30000;

    /// An absolute path is used as given; an empty one means "<executable base name>-cli"
    /// and a relative one that name, both in the running executable's folder.
    explicit KvCliCodeGenerator(const QString &cliPath = QString(), QObject *parent = nullptr);
    ~KvCliCodeGenerator() override;

    /// A generator owned by the manager (its Qt child), set as the manager's code generator
    /// and following the manager's file path for as long as it lives.
    static KvCliCodeGenerator *createFor(IKvConfigFileManager *manager, const QString &cliPath);

    virtual QStringList cleanGenerateArguments(const QDir &outputDirectory) const;
    virtual QStringList generateArguments(const QDir &outputDirectory) const;

    KvErrorInfo cleanAndGenerate(const QDir &outputDirectory) override;
    KvErrorInfo generate(const QDir &outputDirectory) override;

    /// Runs the twin once on the configuration file with the extra arguments.
    KvErrorInfo run(const QStringList &extraArguments);

    /// Wrapped in '"' when it holds a blank or a tab; for the command text only.
    static QString quoteArgument(const QString &text);
    static QStringList quoteArguments(const QStringList &texts);

    const QString &programPath() const { return cliPath; }
    const QString &configFile() const { return configFilePath; }
    /// Each wait (start, finish, end after a kill) lasts at most this long.
    int waitLimit() const { return m_waitLimit; }
    /// A limit of 0 or less keeps the default: the waits never become unbounded.
    void setWaitLimit(int milliseconds) { m_waitLimit = milliseconds > 0 ? milliseconds : defaultWaitLimit; }

private:
    QString cliPath;
    QString configFilePath;
    int m_waitLimit = defaultWaitLimit;
};

} // namespace velden::config_toolkit::config_hw::codegen
