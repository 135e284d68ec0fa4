#pragma once

// Files from outside that a reader must refuse at once: a FIFO (opening it would wait for a
// writer), a link to /dev/zero (endless), a link to a folder, a file over the reader's bound and a
// sparse one far over it.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace kvtest {

enum class HostileKind { Fifo, LinkToDevZero, LinkToFolder, OverBound, SparseOverBound };

struct HostileCase
{
    HostileKind kind;
    const char *name;
};

/// Every kind, for a table test.
const std::vector<HostileCase> &hostileCases();

/// Puts the hostile file at the path (its folder made as needed) for a reader bound to maxBytes:
/// a file over the bound is maxBytes + 1 bytes, allocated but never written; a sparse one is 2 GiB
/// or twice the bound, whichever is larger. A linked folder is made beside, as "<path>.folder".
void makeHostileFile(HostileKind kind, const QString &path, qint64 maxBytes);

/// The names, kinds, sizes, file times and link targets below the folder, to show that nothing
/// was written.
QStringList folderSnapshot(const QString &folder);

/// Runs the call and fails the test when it did not return within a second. A call still
/// running then is freed from waiting on any FIFO below the folder (a writer comes and goes), so
/// that a blocked reader shows as a failure instead of a hang.
bool returnsWithinASecond(const QString &folder, const std::function<void()> &call);

/// The messages logged at warning level or above while the call runs (for readers whose
/// refusals are only logged).
QStringList warningsDuring(const std::function<void()> &call);

} // namespace kvtest
