#pragma once

#include <QObject>

namespace tessaly::zel::zelqueryapi {

/// The locator of the system super-manifest of an operating mode and its availability check.
class ManifestDbLocMgr : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ManifestDbLocMgr() override = default;

    /// Starts a download of the super-manifest location; superManifestCheckResult answers
    /// (at once with false when the download cannot start).
    virtual void checkSuperManifest() = 0;

signals:
    void superManifestCheckResult(bool result);
};

} // namespace tessaly::zel::zelqueryapi
