#pragma once

#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvlibraryfolder.h"
#include "toolkit/core/kvversion.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/noncopyable.hpp>

#include <functional>

QT_BEGIN_NAMESPACE
class QFileInfo;
QT_END_NAMESPACE

namespace velden::config_toolkit {

/// Where the suite's tools live.
class IKvToolsPathUtils : private boost::noncopyable
{
public:
    virtual KvResultOrError<QDir> toolFolder(const QString &toolName) const = 0;
    virtual KvResultOrError<QString> toolExecutable(const QString &toolName) const = 0;
    virtual ~IKvToolsPathUtils() = default;
};

/// The tools plus the device-support library set of a design.
class IKvLocalPathUtils : public IKvToolsPathUtils
{
public:
    virtual int kind() const = 0;
    virtual QStringList libraryDescriptions() const = 0;
    virtual const QStringList &libraryPaths() const = 0;
    virtual const QList<KvLibraryFolder> &folders(int folderKind) const = 0;
    /// The highest of the starting version and the versions of the folders of a kind.
    virtual KvVersion newestFolderVersion(int folderKind, const KvVersion &startingVersion) const = 0;
    virtual void forEachFile(int folderKind, const QStringList &extensions,
                             const std::function<void(const QFileInfo &)> &callback) const = 0;
    virtual KvErrorInfo checkNotOlderThanSupported() const = 0;
    virtual KvErrorInfo checkNotNewerThanSupported() const = 0;
};

/// The path utilities over the application environment and a copy of a library set.
class KvPathUtils : public IKvLocalPathUtils
{
public:
    explicit KvPathUtils(const KvDeviceLibraries &libraries);

    KvResultOrError<QDir> toolFolder(const QString &toolName) const override;
    KvResultOrError<QString> toolExecutable(const QString &toolName) const override;
    ~KvPathUtils() override;
    int kind() const override;
    QStringList libraryDescriptions() const override;
    const QStringList &libraryPaths() const override;
    const QList<KvLibraryFolder> &folders(int folderKind) const override;
    KvVersion newestFolderVersion(int folderKind, const KvVersion &startingVersion) const override;
    void forEachFile(int folderKind, const QStringList &extensions,
                     const std::function<void(const QFileInfo &)> &callback) const override;
    /// Content of the device, supplemental and personality kinds against the minimum versions.
    KvErrorInfo checkNotOlderThanSupported() const override;
    /// Content of the device, supplemental and personality kinds against the maximum versions.
    KvErrorInfo checkNotNewerThanSupported() const override;

private:
    KvDeviceLibraries m_libraries;
};

/// Absolute paths of the code-generation licence templates that the project's assets name.
QStringList codegenLicenseTemplateFiles();

} // namespace velden::config_toolkit
