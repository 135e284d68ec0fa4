#pragma once

#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetRequest;
class BspInstance;
class ManifestDb;
class Version;
class ZelCancelToken;

/// A custom BSP folder to copy into a project, and the BSP name it gets (empty: its own).
struct BspImport
{
    QDir source;
    QString name;
};

/// The change manager of one project of the loaded application, as the environment reaches it.
/// The change requests answer neutrally (false, empty) until the manager itself is built.
class ProjectChangeMgr : public QObject
{
    Q_OBJECT
public:
    using RequestPtr = std::shared_ptr<AssetRequest>;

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

    /// Queue a change; nothing on disk changes before commit.
    virtual bool addAsset(RequestPtr, int) { return false; }
    virtual bool addBspAsset(RequestPtr, const QString &, int) { return false; }
    virtual bool updateAsset(RequestPtr, int) { return false; }
    virtual bool removeAsset(RequestPtr, int) { return false; }
    virtual bool changeActiveTarget(const QString &, int) { return false; }
    virtual void removeBsp(const QDir &) {}
    /// bsp is one of assetList().
    virtual bool renameBsp(std::shared_ptr<BspInstance>, const QString &) { return false; }
    virtual bool importCustomBsp(const QDir &, const QString &) { return false; }
    /// Appends to customBspImports() without checks.
    virtual void addCustomBspImport(const QDir &, const QString &) {}
    virtual bool refreshDependencies(int) { return false; }
    /// Applies the queued changes; the end comes as commitDone. With wait, runs a local event
    /// loop until then and answers the outcome.
    virtual bool commit(bool, std::shared_ptr<ZelCancelToken>) { return false; }
    /// What the next commit does, or what the last one did, one line each.
    virtual QStringList changeReport() { return {}; }
    /// The requested active target, else the project's own.
    virtual QString activeTarget() { return {}; }
    /// The project's BSPs as the manager keeps them.
    virtual QList<std::shared_ptr<BspInstance>> assetList() { return {}; }
    /// 0 the direct requests, 1 the indirect ones, 2 all.
    virtual QList<RequestPtr> assetRequests(int) { return {}; }
    virtual QList<BspImport> customBspImports() { return {}; }
    /// The value handed to each asset request a commit issues.
    virtual void setRequestOption(int) {}
    /// The level of the manager's own step signals.
    virtual void setLevel(int) {}

signals:
    void commitDone(bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step) const;
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void checkOkToFlush(bool &ret);
    void assetComplete(QString asset);
    void flushing();
};

} // namespace tessaly::zel::zelqueryapi
