#pragma once

#include "panels/ikvlocationinfowidget.h"
#include "panels/kvanalogview.h"
#include "toolkit/devicedb/kvdiagramresourcemap.h"

#include <QPointer>
#include <QString>

namespace velden::config_toolkit {
class IZelDesignFileManager;
class KvErrorInfo;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

/// The panel of a routing tab: the device's default analog diagram with its lock
/// annotations and routing warning; "Edit Routes" opens the Analog Route Editor. Nothing
/// is painted before the first refreshIfStale; the first paint fits the diagram.
class KvAnalogInfoWidget : public KvAnalogView, public IKvLocationInfoWidget
{
    Q_OBJECT
public:
    /// Without a default diagram in the list the warning bar says so and the panel is empty.
    KvAnalogInfoWidget(const config_toolkit::KvDiagramResourceMap &diagrams,
                       config_toolkit::IZelDesignFileManager *manager, QString deviceId, QWidget *parent = nullptr);
    ~KvAnalogInfoWidget() override;

    /// The status of the device's route data.
    config_toolkit::KvErrorInfo routeDataStatus() const;
    /// Asks first when the route data has an error, then runs the editor modally.
    void openRouteEditor();

    bool isStale() const { return stale; }

    // IKvLocationInfoWidget
    bool isReadOnly() override;
    void refreshIfStale(KvLocationInfoModel *model) override;
    void saveState(QSettings *settings) override;
    void restoreState(QSettings *settings) override;
    QString currentLocationId() override;
    bool gotoLocation(const QString &locationId, const QString &paramId) override;
    void updateLockAndNoticeIcons(KvLocationInfoModel *model) override;
    void markStale() override;
    QWidget *widget() override;
    bool isEmpty(KvLocationInfoModel *model) override;
    void connectTo(QObject *receiver) override;
    void setModel(KvLocationInfoModel *model) override;

signals:
    void analogDataChanged();

private:
    config_toolkit::KvDiagramResourceMap diagrams;
    QPointer<config_toolkit::IZelDesignFileManager> manager;
    QString deviceId;
    bool stale = true;
};

} // namespace velden::base_configurator
