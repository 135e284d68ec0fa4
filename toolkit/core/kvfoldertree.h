#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

namespace velden::config_toolkit {

/// What a folder copy does with a file or link already at the destination.
enum class KvExistingEntry { Fail, Replace };

/// Copies the folder's tree into the destination (made when missing): folders first, then the
/// other entries, each in name order ignoring case, hidden entries included. Regular files are
/// copied with their permissions and get the current time. A link is copied as the same link,
/// and only when its text is relative and leads, inside the copied folder, to a file or folder
/// there; any other link, a FIFO, a socket or a device fails the copy without being opened. A
/// link at the destination or at a folder below it is never written through: the destination's
/// entries are made inside open folders, none of them followed. Names are copied as their bytes.
/// Stops at the first failure, with a message naming the entry.
KvErrorInfo copyFolderTree(const QString &source, const QString &destination, KvExistingEntry existing);

/// Removes the path and, when it is a folder, everything in it, hidden entries too; a link is
/// removed as a link, never followed, also when the path ends in "/" or "/.", and a folder below
/// swapped for a link meanwhile is not entered. The path is taken cleaned, its ".." as written.
/// Nothing at the path is a success. Goes on past a failure and answers the first one.
KvErrorInfo removeFolderTree(const QString &path);

/// Whether the path, every link on it resolved (its last part too), is the folder or lies below
/// it (the folder's links resolved). The parts of the path that do not exist yet are taken as
/// written; a link that leads nowhere, or a ".." after it, gives false.
bool pathResolvesInside(const QString &path, const QString &folder);

} // namespace velden::config_toolkit
