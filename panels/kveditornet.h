#pragma once

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace velden::base_configurator {

/// A terminal, switch or wire of a net as the route editor lists it.
struct KvEditorNetMember
{
    KvEditorNetMember() = default;
    /// Wires (kind 3) start hidden.
    KvEditorNetMember(const QString &name, const QString &displayName, int kind);

    QString name;
    QString displayName;
    bool hidden = false;
    /// Picked in the net tree.
    bool selected = false;
    /// A switch the route holds locked.
    bool locked = false;
    /// The KvEditorElementKind of the diagram element of that name.
    int kind = 0;
};

/// One route of the device as a net of the route editor.
struct KvEditorNet
{
    KvEditorNet(const QString &name, const QString &displayName);

    std::map<QString, std::unique_ptr<KvEditorNetMember>> members;
    /// The route id.
    QString name;
    QString displayName;
    QString toolTip;
    bool hidden = false;
    bool expanded = false;
    bool current = false;
    bool reserved = false;
    /// Qt::CheckState of the net's "Locked" column.
    int lockState = 0;
};

using KvEditorNetPtr = QSharedPointer<KvEditorNet>;

/// The route editor's nets by name; every walk is in key order.
class KvEditorNetMap : public QMap<QString, KvEditorNetPtr>
{
public:
    /// Makes exactly the nets of that name current; an empty name clears all.
    void setCurrentNetFlag(const QString &name);
    /// No net current, no member selected.
    void clearNetFlags();
    QList<KvEditorNetPtr> currentNets() const;
    /// The nets that hold a member of the name (hasNetMember).
    QList<KvEditorNetPtr> netsWithMember(const QString &name) const;

    /// The member of the exact name, else the first in key order whose name holds the given
    /// one not followed by a letter, digit or underscore ("sar[0]" finds "sar[0].vplus", "SW1"
    /// never "SW12"); null for none, an empty name or a null net.
    static KvEditorNetMember *lookupNetMember(const KvEditorNet *net, const QString &name);
    /// Every shorter name that lookupNetMember finds in the key, as it is spelled there.
    static QStringList namesHeldBy(const QString &key);
    /// Whether lookupNetMember finds a member with a name.
    static bool hasNetMember(const KvEditorNet *net, const QString &name);
};

} // namespace velden::base_configurator
