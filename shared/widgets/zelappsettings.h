#pragma once

#include <QObject>

namespace tessaly::zel::shared_toolkit {

/// The suite tools' application settings object; it holds nothing of its own yet.
class ZelAppSettings : public QObject
{
    Q_OBJECT
public:
    ZelAppSettings();
    ~ZelAppSettings() override;
};

} // namespace tessaly::zel::shared_toolkit
