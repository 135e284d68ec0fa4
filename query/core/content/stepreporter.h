#pragma once

#include <QObject>
#include <QString>

namespace tessaly::zel::zelqueryapi {

class Logger;

/// The progress of a long content operation: each step text is one message of the query log
/// and then a signal.
class StepReporter : public QObject
{
    Q_OBJECT
public:
    /// The logger outlives the object.
    explicit StepReporter(Logger &logger, QObject *parent = nullptr);
    ~StepReporter() override;

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

protected:
    void reportStartStep(int level, const QString &text);
    void reportFinishStep(int level, const QString &text, bool success);
    void reportVerbose(int level, const QString &text);
    Logger &logger() const { return m_logger; }

private:
    Logger &m_logger;
};

} // namespace tessaly::zel::zelqueryapi
