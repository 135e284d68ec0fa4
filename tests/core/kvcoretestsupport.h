/*
 * Provides helpers shared by the core tests. DevLogCapture turns on debug output of the
 * "development" logging category and records its messages for its lifetime. FakeAppEnvironment
 * registers itself as the application environment for its lifetime and answers tool and asset
 * queries from its public maps. writeTree and versionXml build library folder trees on disk. Both
 * classes set global state in their constructor and undo it in their destructor, so only one of
 * each may live at a time, created before the code under test runs.
 */
#pragma once

#include "tests/common/qtprinters.h"

#include "tests/common/testutils.h"
#include "toolkit/core/ikvappenvironment.h"
#include "toolkit/core/ikvassetinstance.h"

#include <QDir>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <ostream>
#include <utility>


namespace kvcoretest {

/// Collects the messages of the "development" category while it lives.
class DevLogCapture
{
public:
    DevLogCapture()
    {
        // A function-local static holds the active capture, because the static message handler
        // cannot carry a pointer to its object.
        current() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
        // The previous handler is kept only so the destructor can reinstall it.
        m_previous = qInstallMessageHandler(&DevLogCapture::handler);
    }
    ~DevLogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    DevLogCapture(const DevLogCapture &) = delete;
    DevLogCapture &operator=(const DevLogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    static DevLogCapture *&current()
    {
        static DevLogCapture *capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // Only messages whose category name is exactly "development" are kept; all others are
        // dropped, not forwarded to the previous handler.
        if (current() && context.category && qstrcmp(context.category, "development") == 0)
            current()->m_lines.append(message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

/// An application environment with canned answers, registered while it lives.
class FakeAppEnvironment : public velden::config_toolkit::IKvAppEnvironment
{
public:
    using KvAssetInstanceList = velden::config_toolkit::KvAssetInstanceList;
    template <typename T>
    using Result = velden::config_toolkit::KvResultOrError<T>;

    FakeAppEnvironment() { velden::config_toolkit::setAppEnvironment(this); }
    ~FakeAppEnvironment() override { velden::config_toolkit::setAppEnvironment(nullptr); }

    Result<QDir> toolFolder(const QString &toolName) const override
    {
        const auto it = tools.find(toolName);
        if (it == tools.end())
            return velden::config_toolkit::makeErrorInfo(QStringLiteral("Tool not found: %1.").arg(toolName));
        return QDir(it->second);
    }
    Result<QString> toolExecutable(const QString &programId) const override
    {
        const auto it = tools.find(programId);
        if (it == tools.end())
            return velden::config_toolkit::makeErrorInfo(QStringLiteral("Tool not found: %1.").arg(programId));
        // For example, tools {"gen": "/t"} turns programId "gen" into "/t/gen"; toolFolder and
        // this method look up the same map.
        return it->second + QStringLiteral("/") + programId;
    }
    Result<KvAssetInstanceList> assetInstances() const override
    {
        if (failAssets)
            return velden::config_toolkit::makeErrorInfo(QStringLiteral("no project"));
        return assets;
    }

    std::map<QString, QString> tools;
    KvAssetInstanceList assets;
    bool failAssets = false;
};

/// Writes the files of a tree below root: relative path to content.
inline void writeTree(const QString &root, const std::map<QString, QByteArray> &files)
{
    for (const auto &[path, content] : files) {
        // A key ending in '/' stands for an empty folder and its content is ignored; std::map
        // visits the keys in sorted order.
        if (path.endsWith(QLatin1Char('/')))
            QDir().mkpath(root + QLatin1Char('/') + path);
        else
            kvtest::writeFile(root + QLatin1Char('/') + path, content);
    }
}

inline QByteArray versionXml(const char *version)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<version>") + version + "</version>\n";
}

} // namespace kvcoretest
