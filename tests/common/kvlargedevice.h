#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kvtest {

/// How large the generated device is.
struct LargeDeviceOptions
{
    int peripherals = 200;
    int pins = 2000;
};

/// Where the generated device lies.
struct LargeDevice
{
    QString libraryFolder;   // the device-support library's "devices" folder
    QString familyFolder;    // grouping folder with the family's studio view (second view.xml version)
    QString partFolder;      // part folder with the part's studio view (first view.xml version)
    QStringList studioViews; // the view.xml files written, family first
};

/// Writes a large device below the folder: info.xml marks, a family studio view
/// and a part studio view, each with a profile and parameters per peripheral and
/// a feature per pin. Later readers add their files here.
LargeDevice writeLargeDevice(const QString &folder, const LargeDeviceOptions &options = LargeDeviceOptions());

/// Writes the bytes to the path, making its folders; throws std::runtime_error when
/// that fails, as the generators run outside any test too.
void writeBytes(const QString &path, const QByteArray &bytes);

} // namespace kvtest
