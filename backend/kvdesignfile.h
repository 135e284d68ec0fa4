#pragma once

#include "backend/kvdesign.h"
#include "backend/kvfaultplan.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace velden::config_hw::server {

class KvDeviceLibrary;

/// The design file: XML with the root element <Design format="N"
/// device_library_hint_path="...">, one <Device> per device holding its enabled
/// <Block>s (template, instance name, aliases, parameter values), its memory
/// <Regions> and its locked <Route>s.
class KvDesignFile
{
public:
    /// Reads and checks a design; its devices' models come from the library.
    static velden::config_toolkit::KvResultOrError<KvDesign> read(const QString &path, const KvDeviceLibrary &library);
    static velden::config_toolkit::KvResultOrError<KvDesign> parse(const QByteArray &xml, const QString &sourceName,
                                                                   const KvDeviceLibrary &library);
    /// The file text of the design, always in the current format.
    static QByteArray serialize(const KvDesign &design);

    /// Writes the bytes to a temporary file beside the target, syncs it and
    /// renames it over the target, so the target is never half-written.
    /// Empty on success, otherwise why it failed. atStep, when set, is called at
    /// each step of the save (fault injection).
    static QString writeAtomically(const QString &path, const QByteArray &bytes,
                                   const std::function<void(KvFaultPlan::SaveStep)> &atStep = {});
    /// The name of writeAtomically's temporary copies of a file, up to their six
    /// random letters and digits: ".<file name>.tarnhold-save-".
    static QString temporaryPrefix(const QString &fileName);
};

} // namespace velden::config_hw::server
