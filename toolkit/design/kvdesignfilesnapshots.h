#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

namespace velden::config_toolkit {

class KvDesignFileManager;

/// A back-end snapshot of the manager's open design; empty without a connection or when
/// the back end cannot take one (the failure is shown to the user).
QString takeDesignSnapshot(KvDesignFileManager *manager);

/// Returns the back end to the snapshot; a failure is shown to the user and answered.
KvErrorInfo restoreDesignSnapshot(KvDesignFileManager *manager, const QString &snapshotId);

} // namespace velden::config_toolkit
