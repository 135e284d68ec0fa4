#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;

/// The device database and support libraries named by the user instead of an application's
/// assets: "--library"/"-l" with comma-separated library files, else ZEL_DEVICE_LIBRARY_PATHS.
/// Each file is a library's "devicesupport.xml" or "props.json"; the list is exported again as
/// ZEL_DEVICE_LIBRARY_PATHS for the processes started afterwards.
class DevicePathsOverrider
{
public:
    /// What a named library file is.
    enum LibraryKind : int {
        NotALibrary = 0,      ///< missing, unreadable, malformed or of another name
        OtherProps = 1,       ///< a "props.json" of neither kind below
        DeviceSupport = 2,    ///< "devicesupport.xml": device database and support library
        DeviceDatabase = 3,   ///< "props.json" with "devicedb" true
        ConfiguratorSupport = 4, ///< "props.json" with "configurator_support" (or its "enabled") true
        Unreadable = 5,       ///< there, but a pipe, a device, a folder, too large or not permitted
    };

    enum ProcessState : int {
        NotProcessed = 0,
        Succeeded = 1,
        Failed = 2,
    };

    /// Reads the options or the variable and applies the named libraries; may be called once
    /// (std::logic_error after that). Messages go to errors.
    bool processArgs(const QStringList &arguments, QueryAPIErrorList &errors);

    QString deviceDbPath() const { return m_deviceDbDirectory; }
    QStringList libraryDirectories() const { return m_supportLibraryDirectories; }
    bool isOverridden() const { return m_argumentsOverridden || m_designHintsApplied; }
    int processState() const { return m_processState; }

    /// Sorts the files' folders into the device database and the support libraries and exports
    /// the list; false (nothing exported) for more than one device database.
    bool applyLibraryPaths(const QStringList &libraryFiles, QueryAPIErrorList &errors);
    LibraryKind classifyLibraryFile(const QFileInfo &file, QueryAPIErrorList &errors);

    /// The design file's "device_library_hint_path" entries, resolved against its folder.
    static QStringList readDesignLibraryHints(const QString &designFile);
    /// Applies the design's hints unless the arguments already override the libraries.
    bool applyDesignFile(const QString &designFile, QueryAPIErrorList &errors);
    /// Applies the hints of every "--design"/"-d" file of the arguments.
    bool processDesignArgs(const QStringList &arguments, QueryAPIErrorList &errors);

private:
    bool applyHints(const QString &designFile, QueryAPIErrorList &errors);

    QString m_deviceDbDirectory;
    QStringList m_supportLibraryDirectories;
    bool m_argumentsOverridden = false;
    bool m_designHintsApplied = false;
    QString m_lastDesignFile;
    int m_processState = NotProcessed;
};

} // namespace tessaly::zel::zelqueryapi
