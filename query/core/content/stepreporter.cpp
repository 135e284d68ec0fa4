/*
 * Base for content operations that report progress. Each protected report call writes the text to
 * the logger at DEBUG with the caller's level, then emits the matching signal with the same level
 * and text.
 */
#include "query/core/content/stepreporter.h"

#include "query/core/logger.h"
#include "shared/logginglevels.h"

namespace tessaly::zel::zelqueryapi {

StepReporter::StepReporter(Logger &logger, QObject *parent) : QObject(parent), m_logger(logger) {}

StepReporter::~StepReporter() = default;

void StepReporter::reportStartStep(int level, const QString &text)
{
    m_logger.logMessage(shared_toolkit::DEBUG, level, text);
    emit startStep(level, text);
}

void StepReporter::reportFinishStep(int level, const QString &text, bool success)
{
    m_logger.logMessage(shared_toolkit::DEBUG, level, text);
    emit finishStep(level, text, success);
}

void StepReporter::reportVerbose(int level, const QString &text)
{
    m_logger.logMessage(shared_toolkit::DEBUG, level, text);
    emit verboseOutput(level, text);
}

} // namespace tessaly::zel::zelqueryapi
