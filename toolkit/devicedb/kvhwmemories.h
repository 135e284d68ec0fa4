#pragma once

#include "toolkit/devicedb/kvlodradatafile.h"
#include "toolkit/devicedb/zeldevicememorydata.h"

#include <QString>

#include <memory>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace velden::config_toolkit::devicedb::viewlodra::memory {

/// The content of a memories data file.
class KvHwMemories
{
public:
    KvHwMemories() = default;
    KvHwMemories(QString description, KvHwMemoryMap memories, KvHwReservationMap reservations,
                 KvHwMemoryViews memoryViews, KvHwBusMasterViews busMasters);

    QString description;
    KvHwMemoryMap memories;
    KvHwReservationMap reservations;
    KvHwMemoryViews memoryViews;
    KvHwBusMasterViews busMasters;

    /// Writes the whole document.
    void write(QXmlStreamWriter &writer) const;
    /// The device memory data of these parts, without woundings.
    ZelDeviceMemoryData toDeviceMemoryData() const;
};

/// ":/dtd/kvdatamemories_v1.xsd".
const QString &memoriesSchemaPath();
/// The namespace of the memories files that the writer declares.
const QString &memoriesNamespace();

/// Loads a memories data file (plain or packed), validating it first when asked.
KvResultOrError<std::shared_ptr<KvHwMemories>> loadMemories(const QString &path, bool validate);

/// Reads the "Memories" root at which the reader stands; null after a raised error.
std::shared_ptr<KvHwMemories> readMemories(QXmlStreamReader &reader);

/// Writes a memories data file.
void writeMemories(const KvHwMemories &memories, QXmlStreamWriter &writer);

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
