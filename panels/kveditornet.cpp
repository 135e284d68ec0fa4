/*
 * Holds the route editor's nets, the current and selected flags on nets and members, and the
 * look-up of members by a name they hold. KvEditorNetMap walks its entries in key order and tries
 * a member's exact key before the first key that holds the name with no name character after it.
 * KvHeldNameFinder does that held-name test for a whole set at once. Its constructor builds a trie
 * over the set and sets fallback links breadth first; namesHeldBy then walks a key once through it
 * and reports the names ending at each position the test allows.
 */
#include "panels/kveditornet.h"

#include <queue>

namespace velden::base_configurator {

namespace {

constexpr int kWireKind = 3;

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether the key holds the name where no name character follows it.
bool holdsName(const QString &key, const QString &name)
{
    // Every occurrence is tried, not just the first: "SW12_SW1" fails on the "SW1" at 0, since "2"
    // follows, and succeeds on the one at 5, which ends the key. Only what follows is checked, so
    // "XSW1" also holds "SW1".
    for (qsizetype at = key.indexOf(name); at >= 0; at = key.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        if (end == key.size() || !isNameChar(key.at(end)))
            return true;
    }
    return false;
}

} // namespace

KvEditorNetMember::KvEditorNetMember(const QString &name, const QString &displayName, int kind)
    : name(name)
    , displayName(displayName)
    , hidden(kind == kWireKind)
    , kind(kind)
{
}

KvEditorNet::KvEditorNet(const QString &name, const QString &displayName) : name(name), displayName(displayName) {}

void KvEditorNetMap::setCurrentNetFlag(const QString &name)
{
    // Each net's flag is overwritten, and the net's own name field is compared, not its map key.
    for (const KvEditorNetPtr &net : std::as_const(*this))
        net->current = !name.isEmpty() && net->name == name;
}

void KvEditorNetMap::clearNetFlags()
{
    for (const KvEditorNetPtr &net : std::as_const(*this)) {
        net->current = false;
        // Only selected is reset; hidden and locked stay as they are.
        for (auto &member : net->members)
            member.second->selected = false;
    }
}

QList<KvEditorNetPtr> KvEditorNetMap::currentNets() const
{
    QList<KvEditorNetPtr> current;
    for (const KvEditorNetPtr &net : *this) {
        if (net->current)
            current.append(net);
    }
    return current;
}

QList<KvEditorNetPtr> KvEditorNetMap::netsWithMember(const QString &name) const
{
    QList<KvEditorNetPtr> nets;
    for (const KvEditorNetPtr &net : *this) {
        if (hasNetMember(net.data(), name))
            nets.append(net);
    }
    return nets;
}

KvEditorNetMember *KvEditorNetMap::lookupNetMember(const KvEditorNet *net, const QString &name)
{
    if (!net)
        return nullptr;
    const auto exact = net->members.find(name);
    if (exact != net->members.end())
        return exact->second.get();
    // Every key holds the empty name, so the scan is skipped for it.
    if (name.isEmpty())
        return nullptr;
    for (const auto &entry : net->members) {
        if (holdsName(entry.first, name))
            return entry.second.get();
    }
    return nullptr;
}

bool KvEditorNetMap::hasNetMember(const KvEditorNet *net, const QString &name)
{
    const KvEditorNetMember *member = lookupNetMember(net, name);
    // A member found with an empty name field counts as absent.
    return member && !member->name.isEmpty();
}

namespace {

quint64 edgeKey(int node, QChar c)
{
    return (quint64(node) << 16) | c.unicode();
}

} // namespace

KvHeldNameFinder::KvHeldNameFinder(const QSet<QString> &names)
{
    m_nodes.emplace_back();
    std::vector<std::vector<int>> children(1);
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        int node = 0;
        for (const QChar c : name) {
            const auto edge = m_edges.constFind(edgeKey(node, c));
            // A prefix already in the trie is followed, not duplicated, so names starting "SW"
            // share those nodes.
            if (edge != m_edges.cend()) {
                node = *edge;
                continue;
            }
            const int added = int(m_nodes.size());
            Node made;
            made.depth = m_nodes[std::size_t(node)].depth + 1;
            m_nodes.push_back(made);
            children.emplace_back();
            children[std::size_t(node)].push_back(added);
            m_edges.insert(edgeKey(node, c), added);
            node = added;
        }
        m_nodes[std::size_t(node)].name = m_names.size();
        m_names.append(name);
    }

    // Breadth first, so that every fallback is settled before the nodes below it.
    std::vector<QChar> edgeChar(m_nodes.size());
    // Every node but the root has exactly one incoming edge, so its character is the low 16 bits
    // of that edge's key.
    for (auto edge = m_edges.cbegin(); edge != m_edges.cend(); ++edge)
        edgeChar[std::size_t(edge.value())] = QChar(char16_t(edge.key() & 0xFFFF));
    std::queue<int> pending;
    // The root's children keep fallback 0, the root, since their only proper suffix is empty.
    for (const int child : children.front())
        pending.push(child);
    while (!pending.empty()) {
        const int node = pending.front();
        pending.pop();
        for (const int child : children[std::size_t(node)]) {
            const QChar c = edgeChar[std::size_t(child)];
            int fallback = m_nodes[std::size_t(node)].fallback;
            // The child's fallback is the longest suffix of the parent that goes on with c. With
            // the names "ab" and "b", the node "ab" falls back past the root to "b", and since "b"
            // ends a name it becomes the shorterName of "ab".
            while (fallback != 0 && !m_edges.contains(edgeKey(fallback, c)))
                fallback = m_nodes[std::size_t(fallback)].fallback;
            fallback = m_edges.value(edgeKey(fallback, c), 0);
            Node &made = m_nodes[std::size_t(child)];
            made.fallback = fallback;
            const Node &below = m_nodes[std::size_t(fallback)];
            made.shorterName = below.name >= 0 ? fallback : below.shorterName;
            pending.push(child);
        }
    }
}

int KvHeldNameFinder::next(int node, QChar c) const
{
    for (;;) {
        const auto edge = m_edges.constFind(edgeKey(node, c));
        if (edge != m_edges.cend())
            return *edge;
        if (node == 0)
            return 0;
        node = m_nodes[std::size_t(node)].fallback;
    }
}

QStringList KvHeldNameFinder::namesHeldBy(const QString &key) const
{
    QStringList held;
    int node = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        node = next(node, key.at(i));
        const qsizetype end = i + 1;
        // A name ending here is held only if no name character follows, as in holdsName.
        if (end < key.size() && isNameChar(key.at(end)))
            continue;
        const Node &here = m_nodes[std::size_t(node)];
        for (int found = here.name >= 0 ? node : here.shorterName; found != 0;
             found = m_nodes[std::size_t(found)].shorterName) {
            const Node &match = m_nodes[std::size_t(found)];
            // Only a match as long as the key can be the whole key, and that one is left out. With
            // the set {"SW1", "W1", "SW1.a"} and the key "SW1.a", the "." gives "SW1" and then
            // "W1", and "SW1.a" is not listed.
            if (match.depth < key.size())
                held.append(m_names.at(match.name));
        }
    }
    return held;
}

} // namespace velden::base_configurator
