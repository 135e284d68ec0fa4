/*
 * Checks what an implementing page inherits from the location-info widget interface: asObject
 * gives the page as a QObject, and locationsChanged and showVisualizations can be called with no
 * effect. BarePage answers every pure operation with a do-nothing value, so only the interface's
 * own code runs.
 */
#include "panels/ikvlocationinfowidget.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace velden::base_configurator;

namespace {

/// A page that answers every pure operation trivially.
class BarePage : public QWidget, public IKvLocationInfoWidget
{
public:
    bool isReadOnly() override { return false; }
    void refreshIfStale(KvLocationInfoModel *) override {}
    void saveState(QSettings *) override {}
    void restoreState(QSettings *) override {}
    QString currentLocationId() override { return {}; }
    bool gotoLocation(const QString &, const QString &) override { return false; }
    void updateLockAndNoticeIcons(KvLocationInfoModel *) override {}
    void markStale() override {}
    QWidget *widget() override { return this; }
    bool isEmpty(KvLocationInfoModel *) override { return true; }
    void connectTo(QObject *) override {}
    void setModel(KvLocationInfoModel *) override {}
};

TEST(LocationInfoWidgetInterface, AsObjectIsTheImplementingObjectAndDefaultsDoNothing)
{
    BarePage page;
    IKvLocationInfoWidget &panel = page;
    // The static_cast selects the page's QObject base; asObject must return that same object, even
    // though it is called through the interface reference.
    EXPECT_EQ(panel.asObject(), static_cast<QObject *>(&page));
    panel.locationsChanged({QStringLiteral("a")});
    panel.showVisualizations({});
    EXPECT_EQ(panel.widget(), &page);
}

} // namespace
