#pragma once

#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

/// The console application object: owns the environment object like the GUI application,
/// for tools and tests that need no widgets. argv must outlive the object.
class KvCoreApplication : public QCoreApplication, public KvZelEnvHolder
{
    Q_OBJECT
public:
    KvCoreApplication(int &argc, char **argv, KvOrvaneEnvFactory factory = {});
    ~KvCoreApplication() override;
};

} // namespace velden::config_toolkit
