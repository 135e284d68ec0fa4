#pragma once

// Helpers of the manifest reader tests: a logger writing into a temporary file, and a recorder
// of a parser's progress signals.
#include "query/core/logger.h"
#include "query/core/manifests/manifestparserbase.h"
#include "tests/common/qtprinters.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace querytest {

using namespace tessaly::zel::zelqueryapi;

/// A logger that keeps every message, debug ones of any detail level included.
class LogCapture
{
public:
    LogCapture()
        : m_file("ZEL_QUERY_API_LOG_FILE", QFile::encodeName(m_dir.filePath("query.log"))),
          m_level("ZEL_QUERY_API_LOG_LEVEL", "9"),
          m_logger(std::make_unique<Logger>())
    {
        m_start = lines().size();
    }

    Logger *logger() { return m_logger.get(); }

    /// The lines written since the logger opened, e.g. "ERROR   : text".
    QStringList messages() const { return lines().mid(m_start); }
    /// The texts of the messages of the severity word ("ERROR", "DEBUG", "INFO").
    QStringList messagesOf(const QString &severity) const
    {
        QStringList out;
        const QString prefix = severity.leftJustified(7) + QStringLiteral(" : ");
        for (const QString &line : messages()) {
            if (line.startsWith(prefix))
                out.append(line.mid(prefix.size()));
        }
        return out;
    }

private:
    QStringList lines() const
    {
        QString text = QString::fromUtf8(kvtest::readFile(m_dir.filePath("query.log")));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    QTemporaryDir m_dir;
    kvtest::ScopedEnv m_file;
    kvtest::ScopedEnv m_level;
    std::unique_ptr<Logger> m_logger;
    int m_start = 0;
};

/// The parser's signals as "start <level> <text>", "finish <level> <text> <0|1>" and
/// "verbose <level> <text>", in order.
class StepRecorder
{
public:
    explicit StepRecorder(ManifestParserBase &parser)
    {
        QObject::connect(&parser, &ManifestParserBase::startStep, [this](int level, const QString &text) {
            steps.append(QStringLiteral("start %1 %2").arg(QString::number(level), text));
        });
        QObject::connect(&parser, &ManifestParserBase::finishStep,
                         [this](int level, const QString &text, bool success) {
                             steps.append(QStringLiteral("finish %1 %2 %3").arg(QString::number(level), text, QString::number(int(success))));
                         });
        QObject::connect(&parser, &ManifestParserBase::verboseOutput, [this](int level, const QString &text) {
            steps.append(QStringLiteral("verbose %1 %2").arg(QString::number(level), text));
        });
    }

    /// The recorded steps that start with the word.
    QStringList of(const QString &kind) const
    {
        QStringList out;
        for (const QString &step : steps) {
            if (step.startsWith(kind + QLatin1Char(' ')))
                out.append(step);
        }
        return out;
    }

    QStringList steps;
};

} // namespace querytest
