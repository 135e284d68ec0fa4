/*
 * Feeds a Qt device's bytes to Xerces without owning it; the position comes from the device, and
 * content type and encoding are left for the parser to work out.
 */
#include "shared/iodevicestream.h"

#include <QIODevice>

#include <limits>

namespace tessaly::zel::shared_toolkit::xml_utils {

IoDeviceStream::IoDeviceStream(QIODevice *device) : m_device(device) {}

IoDeviceStream::~IoDeviceStream() = default;

XMLFilePos IoDeviceStream::curPos() const
{
    return m_device ? XMLFilePos(m_device->pos()) : 0;
}

XMLSize_t IoDeviceStream::readBytes(XMLByte *const toFill, const XMLSize_t maxToRead)
{
    if (!m_device || maxToRead == 0)
        return 0;
    // maxToRead is clamped to qint64's maximum so the signed request cannot wrap negative.
    const qint64 want = maxToRead > XMLSize_t(std::numeric_limits<qint64>::max())
        ? std::numeric_limits<qint64>::max()
        : qint64(maxToRead);
    const qint64 got = m_device->read(reinterpret_cast<char *>(toFill), want);
    // A -1 error from read becomes 0, which Xerces takes as the end of input.
    return got > 0 ? XMLSize_t(got) : 0;
}

const XMLCh *IoDeviceStream::getContentType() const
{
    return nullptr;
}

const XMLCh *IoDeviceStream::getEncoding() const
{
    return nullptr;
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
