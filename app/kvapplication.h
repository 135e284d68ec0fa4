#pragma once

#include "toolkit/environment/kvzelenvholder.h"

#include <QApplication>
#include <QString>

namespace velden::config_toolkit {

/// The configurator's application object: owns the environment object, remembers the folder
/// that was current at start-up and turns the system's file-open requests into openFile.
/// argv must outlive the object.
class KvApplication : public QApplication, public KvZelEnvHolder
{
    Q_OBJECT
public:
    KvApplication(int &argc, char **argv, bool passLibraryOption);
    ~KvApplication() override;

signals:
    /// The absolute path of a file the system asked the program to open.
    void openFile(QString file);

protected:
    bool event(QEvent *event) override;

private:
    /// Creates the environment object over the raw arguments; nothing is kept when it throws.
    void makeZelEnv(int argc, char **argv, bool passLibraryOption);
};

} // namespace velden::config_toolkit
