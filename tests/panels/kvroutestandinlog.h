#pragma once

#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvroutedata.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace kvtest {

/// The back end's locked switches of the device's route.
inline QStringList lockedRouteSwitches(velden::config_toolkit::IZelDesignFileManager &manager, const QString &device,
                                       const QString &route)
{
    for (const velden::config_toolkit::KvRouteInfo &info : manager.getRouteData(device).routes) {
        if (info.id == route.toStdString())
            return info.locked.switches;
    }
    return {};
}

/// The route updates that reached the stand-in, one line each, from its log file.
inline QStringList routeUpdatesLogged(const QString &logFile)
{
    QFile file(logFile);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int at = line.indexOf("performRouteUpdate ");
        if (at >= 0)
            lines.append(QString::fromUtf8(line.mid(at)));
    }
    return lines;
}

} // namespace kvtest
