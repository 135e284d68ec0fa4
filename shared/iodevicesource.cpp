/*
 * Adapts a Qt device to Xerces' InputSource: the system id comes from the given name, and each
 * makeStream call wraps the same device in a new IoDeviceStream.
 */
#include "shared/iodevicesource.h"

#include "shared/iodevicestream.h"
#include "shared/xercestext.h"

#include <QFile>

namespace tessaly::zel::shared_toolkit::xml_utils {

IoDeviceSource::IoDeviceSource(QFile &file) : IoDeviceSource(&file, file.fileName(), false) {}

IoDeviceSource::IoDeviceSource(QIODevice *device, const QString &systemId, bool ownsDevice)
    : m_device(device), m_ownsDevice(ownsDevice)
{
    setSystemId(toXmlCh(systemId));
}

IoDeviceSource::~IoDeviceSource()
{
    // The QFile constructor passes false, so that file outlives this source.
    if (m_ownsDevice)
        delete m_device;
}

XERCES_CPP_NAMESPACE::BinInputStream *IoDeviceSource::makeStream() const
{
    return new IoDeviceStream(m_device);
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
