#pragma once

#include <QObject>

namespace tessaly::zel::zelqueryapi {

class Logger;

/// The environment's downloader of manifests, lent to every manifest loader. Only the step
/// level (attached to its step signals and log messages) is kept so far.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit DownloadManager(Logger &logger, QObject *parent = nullptr) : QObject(parent), m_logger(logger) {}

    int stepLevel() const { return m_stepLevel; }
    void setStepLevel(int level) { m_stepLevel = level; }

    Logger &logger() const { return m_logger; }

private:
    Logger &m_logger;
    int m_stepLevel = 0;
};

} // namespace tessaly::zel::zelqueryapi
