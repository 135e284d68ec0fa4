#include "panels/kveditornet.h"

namespace velden::base_configurator {

namespace {
constexpr int kWireKind = 3;
}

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

} // namespace velden::base_configurator
