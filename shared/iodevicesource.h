#pragma once

#include <QString>

#include <xercesc/sax/InputSource.hpp>

class QFile;
class QIODevice;

namespace tessaly::zel::shared_toolkit::xml_utils {

/// A Xerces input source reading from a Qt device; its system id names the
/// document in every diagnostic.
class IoDeviceSource : public XERCES_CPP_NAMESPACE::InputSource
{
public:
    /// Reads the file, named by its file name; the file is not owned.
    explicit IoDeviceSource(QFile &file);
    IoDeviceSource(QIODevice *device, const QString &systemId, bool ownsDevice);
    ~IoDeviceSource() override;

    IoDeviceSource(const IoDeviceSource &) = delete;
    IoDeviceSource &operator=(const IoDeviceSource &) = delete;

    /// A new stream over the same device, owned by the caller (the parser).
    XERCES_CPP_NAMESPACE::BinInputStream *makeStream() const override;

private:
    QIODevice *m_device;
    bool m_ownsDevice;
};

} // namespace tessaly::zel::shared_toolkit::xml_utils
