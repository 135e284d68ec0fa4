#pragma once

#include "tests/common/qtprinters.h"

#include "tests/common/testutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>


namespace kvdevicedbtest {

using velden::config_toolkit::deviceDbSchemaNamespace;
using velden::config_toolkit::devicedb::viewstudio::KvStudioView;

/// One logged message with its category and type.
struct LogLine
{
    QString category;
    QtMsgType type;
    QString message;
};

/// Collects every message of the "development" and "LOCAL" categories while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        current() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /// The messages of one category (and type, unless any).
    QStringList messages(const char *category, int type = -1) const
    {
        QStringList result;
        for (const LogLine &line : m_lines) {
            if (line.category == QLatin1String(category) && (type < 0 || line.type == type))
                result.append(line.message);
        }
        return result;
    }
    QStringList development() const { return messages("development", QtDebugMsg); }
    QStringList localWarnings() const { return messages("LOCAL", QtWarningMsg); }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (current() && context.category)
            current()->m_lines.append(LogLine{QString::fromLatin1(context.category), type, message});
    }

    QtMessageHandler m_previous = nullptr;
    QList<LogLine> m_lines;
};

/// A View root in the namespace of the schema name around the body.
inline QByteArray viewXml(const QByteArray &body, const char *schema = "kvstudioview_v2")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<View xmlns=\""
        + deviceDbSchemaNamespace(QLatin1String(schema)).toUtf8() + "\">\n" + body + "\n</View>\n";
}

/// A library folder in a temporary folder, with part folders whose studio view the test writes.
class StudioViewFolder
{
public:
    StudioViewFolder() : m_root(m_dir.path() + QStringLiteral("/library")) { QDir().mkpath(m_root); }

    const QString &root() const { return m_root; }
    QString partFolder(const QString &part = QStringLiteral("part")) const { return m_root + QLatin1Char('/') + part; }
    QString viewFolder(const QString &part = QStringLiteral("part")) const
    {
        return partFolder(part) + QStringLiteral("/studio");
    }
    QString viewXmlPath(const QString &part = QStringLiteral("part")) const
    {
        return viewFolder(part) + QStringLiteral("/view.xml");
    }
    /// A folder beside the library, outside it.
    QString outside() const { return m_dir.path() + QStringLiteral("/outside"); }

    void writeView(const QByteArray &bytes, const QString &part = QStringLiteral("part")) const
    {
        kvtest::writeFile(viewXmlPath(part), bytes);
    }

    /// The studio view of the part; its view.xml holds the bytes.
    std::unique_ptr<KvStudioView> view(const QByteArray &bytes, bool validate = false,
                                       const QString &part = QStringLiteral("part")) const
    {
        writeView(bytes, part);
        return velden::config_toolkit::devicedb::viewstudio::createStudioView(partFolder(part), nullptr, m_root,
                                                                             validate);
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace kvdevicedbtest
