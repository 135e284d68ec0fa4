#pragma once

#include <QByteArray>
#include <QString>

namespace kvtest {

/// How many of each element the generated memories file holds.
struct LargeMemoriesShape
{
    int physicalMemories = 256;
    int externalMemories = 64;
    int views = 128;
    int windowsPerView = 48;
};

/// A valid memories data file (plain XML) of a device with many memories, external
/// memories in their reservations, views of many windows and one core per view.
/// The same shape always gives the same bytes.
QByteArray largeMemoriesDocument(const LargeMemoriesShape &shape = LargeMemoriesShape());

/// Writes the document as "memories.kvdata" into the folder; returns the path.
QString writeLargeMemoriesFile(const QString &folder, const LargeMemoriesShape &shape = LargeMemoriesShape());

} // namespace kvtest
