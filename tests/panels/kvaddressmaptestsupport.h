/*
 * Reads the column titles of an address map's header, left to right. Each title is a QLabel inside
 * a widget embedded in the header's scene through a proxy, so the proxies are collected and then
 * sorted by their x position.
 */
#pragma once

#include "panels/zeladdresssummarywidget.h"
#include "panels/zelcustomzoomgraphicsview.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QStringList>

#include <algorithm>

namespace kvtest {

/// The header titles of an address map, left to right.
inline QStringList headerTitles(const velden::base_configurator::ZelAddressSummaryWidget &map)
{
    QList<QGraphicsProxyWidget *> proxies;
    for (QGraphicsItem *item : map.headerView()->scene()->items()) {
        if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item))
            proxies.append(proxy);
    }
    std::sort(proxies.begin(), proxies.end(), [](auto *l, auto *r) { return l->x() < r->x(); });
    QStringList titles;
    for (QGraphicsProxyWidget *proxy : std::as_const(proxies))
        titles.append(proxy->widget()->findChild<QLabel *>()->text());
    return titles;
}

} // namespace kvtest
