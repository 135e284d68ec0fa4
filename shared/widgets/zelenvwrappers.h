#pragma once

#include "shared/widgets/envwrapper.h"
#include "shared/zelenv.h"

#include <map>
#include <memory>
#include <vector>

namespace tessaly::zel::shared_toolkit {

/// The wrappers the shared environment singleton holds: its environment wrapper, the
/// application creator wrappers it made (watched only) and one change manager wrapper per
/// project.
class ZelEnvWrappers : public ZelEnvExtension
{
public:
    explicit ZelEnvWrappers(EnvWrapper::EnvFactory factory = {});
    ~ZelEnvWrappers() override;

    void releaseWrappers() override;
    void replaceEnvironment(const ZelEnv &env, QueryAPIErrorList &errors) override;
    void connectEnvironment(ZelEnv &env) override;
    std::shared_ptr<EnvWrapper> envWrapper() const override { return m_envWrapper; }
    QObject *envWrapperObject() const override { return m_envWrapper.get(); }
    IOrvaneEnv *environment() const override;
    std::shared_ptr<AppCreatorWrapper> createAppCreatorWrapper(ZelEnv &env, bool flag,
                                                               ZelCancelToken::ptr_t token) override;
    std::shared_ptr<ProjectChangeMgrWrapper>
    projectChangeMgrWrapper(ZelEnv &env, const std::shared_ptr<const ProjectInfo> &project) override;
    void checkSuperManifest() override;

private:
    /// Throws "pcmw.use_count() > 1" while a caller holds one; else empties the map.
    void ensureProjectChangeMgrWrappersReleased();
    void ensureEnvReleased() const;
    void ensureAppCreatorWrappersReleased();
    void onDataReady(ZelEnv &env, LoadFlags flags);

    EnvWrapper::EnvFactory m_factory;
    std::shared_ptr<EnvWrapper> m_envWrapper;
    std::vector<std::weak_ptr<AppCreatorWrapper>> m_appCreatorWrappers;
    std::map<std::shared_ptr<const ProjectInfo>, std::shared_ptr<ProjectChangeMgrWrapper>> m_projectWrappers;
};

/// Installs the wrappers into the shared environment singleton (replacing those it held), so
/// that ZelEnv::resetEnvironment can make an environment; factory as for EnvWrapper::create.
void installZelEnvWrappers(EnvWrapper::EnvFactory factory = {});

} // namespace tessaly::zel::shared_toolkit
