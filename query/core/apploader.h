#pragma once

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AppInfo;
class IOrvaneEnv;
class ZelCancelToken;

/// A running load of the application of a folder through make; it schedules its own deletion.
class AppLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppLoader() override = default;

    /// False when the folder holds no makefile (no signal follows); otherwise appLoadComplete
    /// follows. With cancellable set, a cancel of the token also stops a running make.
    virtual bool start(const QDir &applicationDirectory, bool cancellable, std::shared_ptr<IOrvaneEnv> environment,
                       std::shared_ptr<ZelCancelToken> cancelToken) = 0;
    /// The application read; empty when the load produced none.
    virtual std::shared_ptr<AppInfo> appInfo() const = 0;
    /// How long make ran, in milliseconds.
    virtual qint64 makeMilliseconds() const = 0;

signals:
    void appLoadComplete(bool success);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
};

} // namespace tessaly::zel::zelqueryapi
