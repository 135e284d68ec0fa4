/*
 * Times a scope from construction to destruction and logs the result at debug level, either every
 * time or only when a maximum is passed. The static helpers build the text without a timer, so
 * formatting can be checked on its own. logIfChanged keeps one remembered text per caller, so
 * repeated identical lines are logged once.
 */
#include "toolkit/core/kvelapsedtimelogger.h"

#include "toolkit/core/logcategories.h"

namespace velden::config_toolkit {

KvElapsedTimeLogger::KvElapsedTimeLogger(int maxMilliseconds, QString label)
    : m_maxMilliseconds(maxMilliseconds), m_label(std::move(label))
{
    // Started in the constructor, so the measured span is the object's whole lifetime up to the
    // destructor.
    m_timer.start();
}

KvElapsedTimeLogger::~KvElapsedTimeLogger()
{
    const QString text = message(m_label, m_maxMilliseconds, m_timer.elapsed());
    // A null text from message means the time stayed within the maximum, so nothing is logged.
    if (!text.isNull())
        qCDebug(lcLocal) << text;
}

QString KvElapsedTimeLogger::elapsedText(qint64 milliseconds)
{
    QString text = QStringLiteral("%1 ms").arg(milliseconds);
    // The suffix starts at 60000 ms. Example: 3723500 ms gives hours 1, minutes 62 - 60 = 2,
    // seconds 3723 - 3720 = 3, so "3723500 ms (01:02:03)".
    if (milliseconds / 1000 >= 60) {
        const qint64 hours = milliseconds / 3600000;
        const qint64 minutes = milliseconds / 60000 - 60 * hours;
        const qint64 seconds = milliseconds / 1000 - 60 * (milliseconds / 60000);
        text += QStringLiteral(" (%1:%2:%3)")
                    .arg(hours, 2, 10, QLatin1Char('0'))
                    .arg(minutes, 2, 10, QLatin1Char('0'))
                    .arg(seconds, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString KvElapsedTimeLogger::message(const QString &label, int maxMilliseconds, qint64 elapsedMilliseconds)
{
    const QString elapsed = elapsedText(elapsedMilliseconds);
    if (maxMilliseconds > 0) {
        // Taking exactly the maximum still counts as within it.
        if (elapsedMilliseconds <= maxMilliseconds)
            return QString();
        return QStringLiteral("%1. Time expired. Elapsed %2. Max = %3 ms")
            .arg(label, elapsed, QString::number(maxMilliseconds));
    }
    return QStringLiteral("%1. Elapsed %2").arg(label, elapsed);
}

void logIfChanged(QString &remembered, const QString &text)
{
    if (text == remembered)
        return;
    remembered = text;
    qCDebug(lcLocal) << text;
}

} // namespace velden::config_toolkit
