#pragma once

#include <QDir>

#include <memory>

namespace velden::config_toolkit {

class KvZelEnv;

/// What the GUI and the console application objects share: the environment object they own
/// and the folder that was current at start-up. appZelEnv finds it on the running application
/// object, else takes the holder made last that is still alive (a holder beside a plain
/// application object). While an environment object is held it is registered behind the
/// design, window and core environment interfaces.
class KvZelEnvHolder
{
public:
    KvZelEnvHolder();
    virtual ~KvZelEnvHolder();
    KvZelEnvHolder(const KvZelEnvHolder &) = delete;
    KvZelEnvHolder &operator=(const KvZelEnvHolder &) = delete;

    KvZelEnv *zelEnv() const { return m_zelEnv.get(); }
    const QDir &startupDirectory() const { return m_startupDirectory; }

    /// The running application object's holder, else the latest live holder; null without one.
    static KvZelEnvHolder *current();

    /// Takes the environment object (replacing and deleting an earlier one) and registers it.
    void setZelEnv(std::unique_ptr<KvZelEnv> env);

private:
    QDir m_startupDirectory;
    KvZelEnvHolder *m_previous = nullptr;
    std::unique_ptr<KvZelEnv> m_zelEnv;
};

} // namespace velden::config_toolkit
