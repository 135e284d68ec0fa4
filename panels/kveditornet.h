#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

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
    /// Whether lookupNetMember finds a member with a name.
    static bool hasNetMember(const KvEditorNet *net, const QString &name);
};

/// The longest route, terminal, switch or wire name the route editor takes from the back end;
/// real names are a few dozen characters.
inline constexpr qsizetype kMaxRouteNameLength = 1024;

/// Finds in a member name the names of a set that lookupNetMember finds in it: those the name
/// holds not followed by a letter, digit or underscore, the whole name left out. One pass over
/// the name, whatever the set (a string-matching automaton over the set's names).
class KvHeldNameFinder
{
public:
    explicit KvHeldNameFinder(const QSet<QString> &names);

    /// The names of the set that the key holds, by the position where they end, the longer
    /// first at one position; a name held at several positions is listed at each.
    QStringList namesHeldBy(const QString &key) const;

private:
    struct Node
    {
        qsizetype depth = 0;
        /// The node of the longest proper suffix that is a node.
        int fallback = 0;
        /// The nearest node along the fallbacks that ends a name; 0 for none.
        int shorterName = 0;
        /// Index in m_names of the name ending here; -1 for none.
        qsizetype name = -1;
    };

    int next(int node, QChar c) const;

    std::vector<Node> m_nodes;
    /// Edges keyed by the node index in the high bits and the UTF-16 unit in the low 16.
    QHash<quint64, int> m_edges;
    QStringList m_names;
};

} // namespace velden::base_configurator
