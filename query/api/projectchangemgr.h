#pragma once

#include <QObject>

namespace tessaly::zel::zelqueryapi {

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

signals:
    void checkOkToFlush(bool &ret);
    void flushing();
};

} // namespace tessaly::zel::zelqueryapi
