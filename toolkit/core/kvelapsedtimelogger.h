#pragma once

#include <QElapsedTimer>
#include <QString>

namespace velden::config_toolkit {

/// Logs how long a scope took, or only when it took longer than a maximum.
class KvElapsedTimeLogger
{
public:
    /// A maximum of 0 or less logs every time; above 0 only when it has passed.
    KvElapsedTimeLogger(int maxMilliseconds, QString label);
    ~KvElapsedTimeLogger();

    KvElapsedTimeLogger(const KvElapsedTimeLogger &) = delete;
    KvElapsedTimeLogger &operator=(const KvElapsedTimeLogger &) = delete;

    /// "%1 ms", followed by " (hh:mm:ss)" from one minute on.
    static QString elapsedText(qint64 milliseconds);
    /// The message for the elapsed time; a null text when nothing is to be logged.
    static QString message(const QString &label, int maxMilliseconds, qint64 elapsedMilliseconds);

private:
    QElapsedTimer m_timer;
    int m_maxMilliseconds;
    QString m_label;
};

/// Logs the new text (debug, "LOCAL") and remembers it, when it differs from the remembered one.
void logIfChanged(QString &remembered, const QString &text);

} // namespace velden::config_toolkit
