#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ManifestDb;
class Version;

/// The change manager of one project of the loaded application, as the environment reaches it.
class ProjectChangeMgr : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ProjectChangeMgr() override = default;

    /// Emits checkOkToFlush with true and gives back what its receivers left in it; only
    /// direct connections can answer.
    bool askOkToFlush()
    {
        bool ret = true;
        emit checkOkToFlush(ret);
        return ret;
    }
    virtual void setOperatingMode(int mode) = 0;
    /// The SDK identity the project names; false when it names none.
    virtual bool sdkIdentity(QString &, Version &) const { return false; }
    /// True when the project's SDK identity matches one of the database's definitions; a
    /// named identity without a match adds a warning. Later calls give the first answer.
    virtual bool validateSdkIdentity(const std::shared_ptr<ManifestDb> &) { return false; }

signals:
    void checkOkToFlush(bool &ret);
    void flushing();
};

} // namespace tessaly::zel::zelqueryapi
