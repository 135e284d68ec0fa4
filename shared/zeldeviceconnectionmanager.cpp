/*
 * Keeps the list of connected devices that a bridge object reports. The bridge comes from a
 * library loaded and resolved at run time. The constructor only creates the bridge; initVeRodovu
 * initialises it once, registers the static notify callback with a heap-allocated relay, reports
 * the version and connects the devices already present. Bridge notifications arrive on the
 * bridge's thread. notify copies the identifier and, under the relay's mutex, queues connectDevice
 * or disconnectDevice onto the manager's thread, so m_devices changes only there. Each connect or
 * disconnect is written to the console and emitted as a signal.
 */
#include "shared/zeldeviceconnectionmanager.h"

#include "shared/statusconsolebase.h"
#include "shared/verodovu.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMetaObject>

#include <exception>
#include <mutex>

namespace tessaly::zel::shared_toolkit {

// The context pointer registered with the bridge. The mutex serialises notify's read of manager
// with the destructor clearing it.
struct ZelDeviceConnectionManager::NotificationRelay
{
    std::mutex mutex;
    // Null once the manager is destroyed; notify then drops the event.
    ZelDeviceConnectionManager *manager = nullptr;
};

ZelDeviceConnectionManager::ZelDeviceConnectionManager(StatusConsoleBase *console) : m_console(console)
{
    // The library stays loaded when the loader object goes.
    QLibrary library(QStringLiteral("verodovu"));
    // If loading or resolving fails, m_bridge stays null and only initVeRodovu reports it.
    if (library.load()) {
        if (auto create = reinterpret_cast<CreateVeRodovu>(library.resolve("createVeRodovu")))
            m_bridge = create();
    }
}

ZelDeviceConnectionManager::~ZelDeviceConnectionManager()
{
    // notify holds the same mutex while queuing, so it either sees null and returns, or finishes
    // queuing before the pointer is cleared.
    if (m_relay) {
        std::lock_guard<std::mutex> lock(m_relay->mutex);
        m_relay->manager = nullptr;
    }
}

void ZelDeviceConnectionManager::initVeRodovu()
{
    // The flag is set before any check, so a failed initialisation is not retried on later calls.
    if (m_initialised)
        return;
    m_initialised = true;
    if (!m_bridge) {
        report(tr("Unable to create VeRodovu."), StatusConsoleBase::Error);
        return;
    }
    try {
        // A nonzero result is a failure; its text comes from the bridge's errorText.
        int result = m_bridge->initialise(5, nullptr);
        if (result != 0) {
            report(QStringLiteral("Error while initializing VeRodovu: return=%1").arg(errorText(result)),
                   StatusConsoleBase::Error);
            return;
        }
        // The relay is created once and stays registered with the bridge.
        if (!m_relay) {
            m_relay = new NotificationRelay;
            m_relay->manager = this;
        }
        // From here notify may be called on the bridge's thread.
        m_bridge->setNotification(&ZelDeviceConnectionManager::notify, m_relay);
        std::uint32_t major = 0, minor = 0, patch = 0, build = 0;
        result = m_bridge->version(&major, &minor, &patch, &build);
        if (result != 0) {
            report(QStringLiteral("Error while getting VeRodovu version: return=%1").arg(errorText(result)),
                   StatusConsoleBase::Error);
            // A version failure returns before listing, so devices already connected are not added
            // then.
            return;
        }
        report(QStringLiteral("VeRodovu version: %1.%2.%3.%4")
                   .arg(QString::number(major), QString::number(minor), QString::number(patch),
                        QString::number(build)),
               StatusConsoleBase::Normal);
        listConnectedDevices();
    } catch (const std::exception &e) {
        reportException(e.what());
    } catch (...) {
        reportException("unknown exception");
    }
}

void ZelDeviceConnectionManager::listConnectedDevices()
{
    VeRodovuDevice **list = nullptr;
    const int count = m_bridge->connectedDevices(&list);
    QStringList identifiers;
    // The list may be null, and null entries or entries without an identifier are skipped.
    // Identifiers are copied because the records are released before any device is opened.
    for (int i = 0; list && i < count; ++i) {
        if (list[i] && list[i]->identifier)
            identifiers.append(QString::fromUtf8(list[i]->identifier));
    }
    if (list)
        m_bridge->releaseDevices(list);
    for (const QString &identifier : identifiers)
        connectDevice(identifier);
}

void ZelDeviceConnectionManager::notify(VeRodovuDevice *device, int connected, void *context)
{
    auto *relay = static_cast<NotificationRelay *>(context);
    // A call without a relay or identifier is ignored.
    if (!relay || !device || !device->identifier)
        return;
    // The record is the bridge's: read it now, on the bridge's thread.
    const QString identifier = QString::fromUtf8(device->identifier);
    std::lock_guard<std::mutex> lock(relay->mutex);
    ZelDeviceConnectionManager *manager = relay->manager;
    if (!manager)
        return;
    // The lambda captures the identifier by value and runs on the manager's thread through the
    // event loop. Its exceptions are reported there.
    QMetaObject::invokeMethod(
        manager,
        [manager, identifier, connected] {
            try {
                if (connected)
                    manager->connectDevice(identifier);
                else
                    manager->disconnectDevice(identifier);
            } catch (const std::exception &e) {
                manager->reportException(e.what());
            } catch (...) {
                manager->reportException("unknown exception");
            }
        },
        Qt::QueuedConnection);
}

void ZelDeviceConnectionManager::connectDevice(const QString &deviceBulkId)
{
    // This name is kept on any failure; the device is still listed and signalled.
    QString deviceName = tr("Unknown Device");
    const QByteArray identifier = deviceBulkId.toUtf8();
    // A failed open only warns, and no closeDevice follows.
    const int opened = m_bridge->openDevice(identifier.constData());
    if (opened != 0) {
        report(tr("Unable to get device name: %1").arg(translatedErrorText(opened)), StatusConsoleBase::Warning);
    } else {
        VeRodovuDeviceInfo *information = nullptr;
        const int result = m_bridge->deviceInformation(&information);
        const QString noData = tr("Unable to get device name: Probeq was unable to provide data for the device.");
        // The checks run in a fixed order. A record with hasData 0 gives the no-data message even
        // when result is nonzero; only a record with data and result 0 supplies the name.
        if (!information) {
            // No record to read: say what the result says, or that there was no data.
            report(result != 0 ? tr("Unable to get device name: %1").arg(translatedErrorText(result)) : noData,
                   StatusConsoleBase::Warning);
        } else if (information->hasData == 0) {
            report(noData, StatusConsoleBase::Warning);
        } else if (result != 0) {
            report(tr("Unable to get device name: %1").arg(translatedErrorText(result)),
                   StatusConsoleBase::Warning);
        } else {
            const QString name = QString::fromUtf8(information->name);
            if (name.isEmpty())
                report(tr("Unable to get device name: empty PQ3 UID Info name."), StatusConsoleBase::Warning);
            else
                deviceName = name;
        }
        // Each successful open is paired with one close, whatever the information outcome.
        m_bridge->closeDevice();
    }
    report(tr("Device connected: %1 (%2)").arg(deviceName, deviceBulkId), StatusConsoleBase::Normal);
    // No duplicate check is made: an identifier reported twice is listed twice.
    m_devices.append({deviceBulkId, deviceName});
    emit deviceConnected(deviceBulkId, deviceName);
}

void ZelDeviceConnectionManager::disconnectDevice(const QString &deviceBulkId)
{
    // Only the first entry with the identifier is removed. An unknown identifier produces no
    // report and no signal.
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).deviceBulkId != deviceBulkId)
            continue;
        report(QStringLiteral("Device disconnected: %1 (%2)").arg(m_devices.at(i).deviceName, deviceBulkId),
               StatusConsoleBase::Normal);
        m_devices.removeAt(i);
        emit deviceDisconnected(deviceBulkId);
        return;
    }
}

void ZelDeviceConnectionManager::report(const QString &text, int level) const
{
    // With a null console, reports are silently dropped.
    if (m_console)
        m_console->addText(text, level, StatusConsoleBase::NoTranscript);
}

void ZelDeviceConnectionManager::reportException(const char *what) const
{
    report(QStringLiteral("VeRodovu error: %1").arg(QString::fromUtf8(what)), StatusConsoleBase::Error);
}

QString ZelDeviceConnectionManager::errorText(int result) const
{
    // The untranslated form, used in the initialisation messages.
    return QString::fromLatin1(m_bridge->errorText(result));
}

QString ZelDeviceConnectionManager::translatedErrorText(int result) const
{
    const char *text = m_bridge->errorText(result);
    // The bridge's text is passed through tr so a catalogue may translate it; a null text gives an
    // empty string.
    return text ? tr(text) : QString();
}

} // namespace tessaly::zel::shared_toolkit
