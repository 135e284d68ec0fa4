#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace tessaly::zel::shared_toolkit {

class StatusConsoleBase;
class VeRodovu;
struct VeRodovuDevice;

/// The debug probes and kits plugged in, as the maker's device bridge "verodovu" (loaded by
/// name at run time) reports them. Every event is told in words to the console and signalled.
/// Notifications from the bridge's own thread reach the list only on the manager's thread.
class ZelDeviceConnectionManager : public QObject
{
    Q_OBJECT
public:
    struct Device
    {
        QString deviceBulkId;
        QString deviceName;
    };

    /// Loads the bridge library and makes the bridge; reports nothing. The console (not owned,
    /// may be null) must outlive the manager.
    explicit ZelDeviceConnectionManager(StatusConsoleBase *console);
    ~ZelDeviceConnectionManager() override;

    /// The connected devices in the order they were reported.
    const QList<Device> &devices() const { return m_devices; }

public slots:
    /// Initialises the bridge and lists the devices already connected; only the first call acts.
    void initVeRodovu();

signals:
    void deviceConnected(QString deviceBulkId, QString deviceName);
    void deviceDisconnected(QString deviceBulkId);

private:
    struct NotificationRelay;
    static void notify(VeRodovuDevice *device, int connected, void *context);

    void connectDevice(const QString &deviceBulkId);
    void disconnectDevice(const QString &deviceBulkId);
    void listConnectedDevices();
    void report(const QString &text, int level) const;
    void reportException(const char *what) const;
    /// The bridge's text for a result, as Latin-1, or translated.
    QString errorText(int result) const;
    QString translatedErrorText(int result) const;

    VeRodovu *m_bridge = nullptr;
    bool m_initialised = false;
    StatusConsoleBase *m_console = nullptr;
    QList<Device> m_devices;
    // Handed to the bridge with the notification; it outlives the manager, since the bridge
    // keeps it, and forgets the manager when the manager goes.
    NotificationRelay *m_relay = nullptr;
};

} // namespace tessaly::zel::shared_toolkit
