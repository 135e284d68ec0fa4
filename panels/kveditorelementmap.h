#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <optional>

namespace velden::base_configurator {

/// What an element of the route editor's diagram is.
enum class KvEditorElementKind : qint32 {
    /// Made by a look-up of an id that no built component or wire has.
    Unknown = 0,
    /// A component whose "componentType" is not "switch" (the routes' terminals are such).
    Component = 1,
    Switch = 2,
    Wire = 3,
};

/// The bus notation name[upper:lower] in a wire's name; read high to low.
struct KvEditorBusRange
{
    QString name;
    quint32 upper = 0;
    quint32 lower = 0;

    /// Whether the text is the name followed by a decimal index from lower to upper.
    bool contains(const QString &text) const;
};

/// The first bus notation anywhere in the text; a number beyond 32 bits reads 0.
std::optional<KvEditorBusRange> parseBusRange(const QString &text);

/// One switch, component or wire of the route editor's diagram with its route state.
struct KvEditorElement
{
    QString id;
    /// 1 when a route uses the element (a switch: closed).
    qint32 inRoute = 0;
    KvEditorElementKind kind = KvEditorElementKind::Unknown;
    std::optional<KvEditorBusRange> busRange;
    bool inSelectedNet = false;
    bool locked = false;
};

using KvEditorElementPtr = QSharedPointer<KvEditorElement>;

/// The route editor's elements by id, in QString order. Elements are shared: a pointer from
/// a look-up sees every later change made through the map, and the other way round.
class KvEditorElementMap
{
public:
    /// The element of the id: the exact entry, else the first entry in key order whose id
    /// starts the given one or whose bus range contains it, else a new Unknown entry.
    /// Never null.
    KvEditorElementPtr element(const QString &id);
    /// Stores the element under its id, replacing one of that id.
    void insert(const KvEditorElementPtr &element);
    void clear();
    /// Every element's inRoute to 0.
    void resetInRoute();
    /// Every element's inSelectedNet to false.
    void clearSelectedNet();
    void setLocked(const QString &id, bool locked);
    void setInSelectedNet(const QString &id, bool inSelectedNet);
    void setInRoute(const QString &id, qint32 inRoute);
    bool isInSelectedNet(const QString &id);
    /// The elements in the selected net, in key order.
    QList<KvEditorElementPtr> selectedNetElements() const;

    qsizetype size() const { return elements.size(); }
    const QMap<QString, KvEditorElementPtr> &entries() const { return elements; }
    /// Counts the changes of which entries the map holds (insert, clear, a made entry); a
    /// look-up answers the same while it stays.
    quint64 revision() const { return m_revision; }

private:
    QMap<QString, KvEditorElementPtr> elements;
    /// The same entries by id, for the exact look-ups most calls are.
    QHash<QString, KvEditorElementPtr> m_byId;
    quint64 m_revision = 0;
};

} // namespace velden::base_configurator
