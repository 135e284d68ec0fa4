/*
 * Wraps one back-end fix-it, or a whole fix-it batch, as a notice fix-up that the notice views can
 * show, compare and apply. Both constructors end up storing a batch: a single fix-it becomes a
 * batch of one that takes the fix-it's description. As a result, apply, description and equals
 * only ever deal with a batch. apply hands a copy of the batch to the manager, which runs it as
 * one undoable command and reports a failure in a warning box. The manager pointer is held, never
 * deleted here, so the manager has to outlive the fix-up.
 */
#include "toolkit/design/kvdesignfilefixup.h"

#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/notices/kvfixitbatch.h"
#include "toolkit/notices/kvlocation.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

// Field-by-field test of two fix-its, used by equals to compare two batches element by element.
// Only the fields listed here count, so two fix-its that differ only in some other field compare
// equal.
bool sameFixit(const rpc::Fixit &a, const rpc::Fixit &b)
{
    return a.action == b.action && a.description == b.description && a.location.deviceId == b.location.deviceId
           && a.location.id == b.location.id && a.location.displayName == b.location.displayName
           && a.location.categoryName == b.location.categoryName
           && a.location.displayPath == b.location.displayPath && a.locationDisplay == b.locationDisplay
           && a.personalityTemplate.id == b.personalityTemplate.id
           && a.personalityTemplate.displayName == b.personalityTemplate.displayName && a.paramId == b.paramId
           && a.paramDisplay == b.paramDisplay && a.paramValue == b.paramValue && a.devices == b.devices
           && a.aliases == b.aliases;
}

} // namespace

KvDesignFileFixup::KvDesignFileFixup(KvDesignFileManager *manager, const rpc::Fixit &fixit)
    : m_manager(manager)
{
    // The single fix-it's description becomes the batch's, so description() shows it and equals
    // compares it like any batch description.
    m_batch.description = fixit.description;
    m_batch.fixits.push_back(fixit);
}

KvDesignFileFixup::KvDesignFileFixup(KvDesignFileManager *manager, const rpc::FixitBatch &batch)
    : m_manager(manager)
    , m_batch(batch)
{
}

KvDesignFileFixup::~KvDesignFileFixup() = default;

void KvDesignFileFixup::apply(std::unique_ptr<KvLocation> location)
{
    // A fresh KvFixitBatch is built from the stored batch on each call, so the same fix-up can be
    // applied more than once. The location is moved away and is gone after the call.
    const KvErrorInfo result = m_manager->pushFixitCommand(std::move(location), KvFixitBatch(m_batch));
    // apply returns nothing, so a failure reaches the user only through this warning box, with the
    // manager's message passed through foreignText.
    if (result.isError())
        m_manager->showWarning(KvDesignFileUserPrompts::foreignText(result.message()), QString(), QString());
}

QString KvDesignFileFixup::description() const
{
    // An empty description would leave a blank entry in the notice views, so a translated
    // placeholder is returned instead.
    if (m_batch.description.empty())
        return QCoreApplication::translate("KvDesignFileManager", "[No Description Provided]");
    return QString::fromStdString(m_batch.description);
}

bool KvDesignFileFixup::equals(const KvNoticeFixup &other) const
{
    // A fix-up of any other kind never equals this one: the cast yields null for it.
    const auto *that = dynamic_cast<const KvDesignFileFixup *>(&other);
    if (!that || m_batch.description != that->m_batch.description
        || m_batch.fixits.size() != that->m_batch.fixits.size())
        return false;
    // Fix-its are compared by position, so the same fix-its in another order make the batches
    // unequal.
    for (std::size_t i = 0; i < m_batch.fixits.size(); ++i) {
        if (!sameFixit(m_batch.fixits[i], that->m_batch.fixits[i]))
            return false;
    }
    return true;
}

} // namespace velden::config_toolkit
