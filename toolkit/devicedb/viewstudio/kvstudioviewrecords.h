#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <vector>

namespace velden::config_toolkit::devicedb::viewstudio {

/// "companion-connectivity", the type of a part that connects to an MCU.
const QString &companionConnectivityTypeName();
/// "mcu", the type of a part with a user-controllable MCU.
const QString &mcuTypeName();

/// The capability keys of a view: types, provides, requires and one-of groups of requires.
struct KvCapabilityKeys
{
    std::set<QString> types;
    std::set<QString> provides;
    std::set<QString> requires;
    std::vector<std::set<QString>> oneOfs;

    /// The types hold the name (case-sensitive).
    bool hasType(const QString &typeName) const;
    bool isCompanionConnectivity() const;
    bool isMcu() const;
    /// A companion to an MCU: companion and MCU types, every required key provided and
    /// one key of every one-of group provided (an empty group never is).
    bool canConnectTo(const KvCapabilityKeys &mcu) const;

    friend bool operator==(const KvCapabilityKeys &a, const KvCapabilityKeys &b)
    {
        return a.types == b.types && a.provides == b.provides && a.requires == b.requires && a.oneOfs == b.oneOfs;
    }
};

/// One diagram entry of Files, each path resolved against the view folder.
struct KvDiagramPaths
{
    QString visPath;
    QString semPath;
    QString ipPath;

    friend bool operator==(const KvDiagramPaths &a, const KvDiagramPaths &b)
    {
        return a.visPath == b.visPath && a.semPath == b.semPath && a.ipPath == b.ipPath;
    }
};

/// One DevDef: its value (empty when absent) and types list.
struct KvDeviceDefine
{
    QString value;
    QStringList types;

    friend bool operator==(const KvDeviceDefine &a, const KvDeviceDefine &b)
    {
        return a.value == b.value && a.types == b.types;
    }
};

/// One PadFunctionType.
struct KvPadFunctionType
{
    QString name;
    unsigned int connectionsPerPin = 0;
    QString port;
    QString inputPort;
    QString outputPort;
    QString definePostfix;

    friend bool operator==(const KvPadFunctionType &a, const KvPadFunctionType &b)
    {
        return a.name == b.name && a.connectionsPerPin == b.connectionsPerPin && a.port == b.port
            && a.inputPort == b.inputPort && a.outputPort == b.outputPort && a.definePostfix == b.definePostfix;
    }
};

/// Orders keys with naturalCompare, so names equal under it are one key.
struct KvNaturalLess
{
    bool operator()(const QString &a, const QString &b) const;
};

} // namespace velden::config_toolkit::devicedb::viewstudio
