#pragma once

#include <xercesc/util/BinInputStream.hpp>

class QIODevice;

namespace tessaly::zel::shared_toolkit::xml_utils {

/// A Xerces input stream over a Qt device that it does not own.
class IoDeviceStream : public XERCES_CPP_NAMESPACE::BinInputStream
{
public:
    explicit IoDeviceStream(QIODevice *device);
    ~IoDeviceStream() override;

    IoDeviceStream(const IoDeviceStream &) = delete;
    IoDeviceStream &operator=(const IoDeviceStream &) = delete;

    XMLFilePos curPos() const override;
    /// Up to maxToRead bytes; 0 at the end and on a read error.
    XMLSize_t readBytes(XMLByte *const toFill, const XMLSize_t maxToRead) override;
    const XMLCh *getContentType() const override;
    /// None: Xerces detects the encoding from the bytes.
    const XMLCh *getEncoding() const override;

private:
    QIODevice *m_device;
};

} // namespace tessaly::zel::shared_toolkit::xml_utils
