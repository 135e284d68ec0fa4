#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

namespace tessaly::zel::analytics {

/// One usage event per run of a tool, handed to the suite launcher's local service
/// program when it is installed and written to the file that ZEL_ANALYTICS_DEBUG_FILE
/// names; the session itself never touches the network. Nothing is sent until the
/// application sets a value.
class AnalyticsSession : public QObject
{
public:
    AnalyticsSession();
    /// Sends what is still pending.
    ~AnalyticsSession() override;

    void setFeatureId(const QString &featureId) { m_featureId = featureId; }
    void setVersion(const QString &version) { m_version = version; }
    void setVersionNumeric(qint64 versionNumeric) { m_versionNumericOverride = versionNumeric; }
    void setSessionDuration(int seconds) { m_sessionDuration = seconds; }

    /// Sets the key in the event's "data" object; this is what makes an event to send.
    void setValue(const QString &key, const QJsonValue &value);
    /// Sets the key in the event's "personalData" object.
    void setPersonalValue(const QString &key, const QJsonValue &value);
    void setData(const QJsonObject &data);
    void setPersonalData(const QJsonObject &data);

    /// Completes the pending event and hands it on; afterwards nothing is pending.
    void sendEvents();

    bool hasLauncherService() const { return !m_launcherServicePath.isEmpty(); }
    const QString &launcherServicePath() const { return m_launcherServicePath; }
    const QString &sessionId() const { return m_sessionId; }

    /// The tool identifier of the running executable from the launcher's tool records,
    /// with the cleaned base name appended.
    static QString findToolId(const QString &baseName);
    /// findToolId over records already read (each the bytes of one record file, in
    /// order) for an executable's canonical path.
    static QString findToolIdInRecords(const QList<QByteArray> &records, const QString &canonicalExecutable,
                                       const QString &baseName);
    /// The running executable's file name up to its first dot.
    static QString applicationToolPath();

    /// The launcher's per-user and all-users record folders.
    static QString userDataDir();
    static QString allUsersDataDir();
    static void setUserDataDir(const QString &folder);
    static void setAllUsersDataDir(const QString &folder);

    /// The version cut to at most three dot-separated parts.
    static QString versionText(const QString &version);
    /// The digits of major, minor (two), patch (two) and eight zeros as one number;
    /// 0 when a part is not a number.
    static qint64 numericVersion(const QString &versionText);

private:
    QString m_featureId;
    qint64 m_versionNumericOverride = 0;
    QString m_version;
    QString m_sessionId;
    QElapsedTimer m_clock;
    int m_sessionDuration = -1;
    QJsonObject m_event;
    QString m_launcherServicePath;
};

} // namespace tessaly::zel::analytics
