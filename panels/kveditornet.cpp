#include "panels/kveditornet.h"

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
    for (const KvEditorNetPtr &net : std::as_const(*this))
        net->current = !name.isEmpty() && net->name == name;
}

void KvEditorNetMap::clearNetFlags()
{
    for (const KvEditorNetPtr &net : std::as_const(*this)) {
        net->current = false;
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
    if (name.isEmpty())
        return nullptr;
    for (const auto &entry : net->members) {
        if (holdsName(entry.first, name))
            return entry.second.get();
    }
    return nullptr;
}

QStringList KvEditorNetMap::namesHeldBy(const QString &key)
{
    QStringList held;
    for (qsizetype end = 1; end <= key.size(); ++end) {
        if (end < key.size() && isNameChar(key.at(end)))
            continue;
        for (qsizetype start = end == key.size() ? 1 : 0; start < end; ++start)
            held.append(key.mid(start, end - start));
    }
    return held;
}

bool KvEditorNetMap::hasNetMember(const KvEditorNet *net, const QString &name)
{
    const KvEditorNetMember *member = lookupNetMember(net, name);
    return member && !member->name.isEmpty();
}

} // namespace velden::base_configurator
