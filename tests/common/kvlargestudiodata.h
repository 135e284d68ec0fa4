#pragma once

#include <QString>

namespace kvtest {

struct LargeStudioDataOptions
{
    int memoryWoundings = 500;
    int blockWoundings = 500;
    int blocksPerWounding = 8;
    /// Top-level keyed elements of the custom-data file, each with nested ranges.
    int customElements = 2000;
    int rangesPerElement = 4;
};

/// The woundings and custom-data files written into a studio view folder.
struct LargeStudioData
{
    QString woundings;
    QString customData;
};

/// Writes "woundings.xml" and "customdata.xml" into the folder.
LargeStudioData writeLargeStudioData(const QString &viewFolder, const LargeStudioDataOptions &options = {});

} // namespace kvtest
