/*
 * Builds the QSPI memory part and finds its view file lazily by walking the chain of QSPI views
 * from the head.
 */
#include "toolkit/devicedb/kvdcmemory.h"

#include "toolkit/devicedb/kvqspiview.h"

namespace velden::config_toolkit::devicedb {

KvDcMemory::KvDcMemory(QString partId, const QDir &partFolder, viewqspi::KvQspiView *headView)
    : KvDcPart(std::move(partId), partFolder), view(headView)
{
}

KvDcMemory::~KvDcMemory() = default;

QString KvDcMemory::getViewFile() const
{
    if (viewFile)
        return *viewFile;
    for (const viewqspi::KvQspiView *current = view; current; current = current->getNext()) {
        if (std::optional<QString> file = current->getViewFile()) {
            viewFile = std::move(file);
            return *viewFile;
        }
    }
    // The empty result is cached too, so a chain with no file is walked only once.
    viewFile = QString();
    return *viewFile;
}

} // namespace velden::config_toolkit::devicedb
