#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace velden::config_toolkit::devicedb::viewqspi {

/// The "qspi" view of one folder of the device database. Nothing of it is read: it
/// records where its folder is.
class KvQspiView
{
public:
    KvQspiView(QString viewFolder, KvQspiView *nextView) : path(std::move(viewFolder)), next(nextView) {}
    KvQspiView(const KvQspiView &) = delete;
    KvQspiView &operator=(const KvQspiView &) = delete;

    /// The view of the nearest enclosing folder that has one; not owned.
    KvQspiView *getNext() const { return next; }
    const QString &getPath() const { return path; }
    /// The view.xml of the folder while it is a file, else none.
    std::optional<QString> getViewFile() const;

private:
    QString path;
    KvQspiView *next = nullptr;
};

/// The QSPI view of the part folder (version 1 at most), or null when it has none.
std::unique_ptr<KvQspiView> createQspiView(const QString &partFolder, KvQspiView *nextView);

} // namespace velden::config_toolkit::devicedb::viewqspi
