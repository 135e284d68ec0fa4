#pragma once

#include <QObject>

namespace tessaly::zel::zelqueryapi {

/// A running read of one project's asset repository references.
class AssetRefLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AssetRefLoader() override = default;

    /// Starts the read; loadReferencesFinished follows from the event loop.
    virtual void load() = 0;
    /// Hands the references read to the project.
    virtual void storeReferences() = 0;

signals:
    void loadReferencesFinished();
};

} // namespace tessaly::zel::zelqueryapi
