/*
 * Keeps the temporary folders a storage creates as owned QTemporaryDir objects, so destroying an
 * object deletes its folder and contents. A folder goes either through removal by its path or when
 * the storage itself is destroyed. TemporaryDirectoryGuard ties one such path to a scope and calls
 * removeTemporaryDirectory when the scope ends, unless released. findTargetDirectory inspects a
 * finished folder for its single package sub-folder.
 */
#include "shared/temporarystoragebsps.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

namespace tessaly::zel::shared_toolkit {

TemporaryStorageBSPs::TemporaryStorageBSPs(QObject *parent) : QObject(parent) {}

TemporaryStorageBSPs::~TemporaryStorageBSPs()
{
    // In creation order; each folder goes with its contents.
    for (auto &directory : m_directories)
        directory.reset();
}

QString TemporaryStorageBSPs::programPath() const
{
    // An unset program has an empty file path; it is checked first so that programPath stays empty
    // then.
    return m_program.filePath().isEmpty() ? QString() : m_program.absoluteFilePath();
}

QString TemporaryStorageBSPs::createTemporaryDirectory()
{
    // QTemporaryDir replaces the trailing XXXXXX with random characters to make the name unique.
    auto directory = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/BSPfromMPN-XXXXXX"));
    // On failure the object is dropped here and the storage holds nothing new.
    if (!directory->isValid())
        return {};
    const QString path = directory->path();
    m_directories.push_back(std::move(directory));
    return path;
}

bool TemporaryStorageBSPs::removeTemporaryDirectory(const QString &path)
{
    const auto found = std::find_if(m_directories.begin(), m_directories.end(),
                                    [&](const auto &directory) { return directory->path() == path; });
    if (found == m_directories.end())
        return false;
    // Erasing destroys the QTemporaryDir, which deletes the folder; only the first held folder
    // with an equal path goes.
    m_directories.erase(found);
    return true;
}

TemporaryDirectoryGuard::TemporaryDirectoryGuard(TemporaryStorageBSPs *storage, QString path)
    : storage(storage), path(std::move(path))
{
}

TemporaryDirectoryGuard::~TemporaryDirectoryGuard()
{
    // A default-made or released guard removes nothing.
    if (storage && !path.isEmpty())
        storage->removeTemporaryDirectory(path);
}

void TemporaryDirectoryGuard::release()
{
    storage = nullptr;
    path.clear();
}

void TemporaryDirectoryGuard::reset(TemporaryStorageBSPs *newStorage, QString newPath)
{
    storage = newStorage;
    path = std::move(newPath);
}

QString findTargetDirectory(const QString &directory)
{
    // Hidden entries are left out: on this platform the dot-files.
    const QDir dir(directory);
    const QStringList entries =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    // Example: a folder holding only "TARGET_x" gives that sub-folder's absolute path; one that
    // also holds "docs" gives empty, as does one holding only "build".
    if (entries.size() != 1 || !entries.first().startsWith(QLatin1String("TARGET_")))
        return {};
    return dir.absoluteFilePath(entries.first());
}

} // namespace tessaly::zel::shared_toolkit
