#pragma once

#include "toolkit/paramview/zelparamview.h"

#include <boost/noncopyable.hpp>

#include <QString>

#include <set>
#include <vector>

class QObject;
class QSettings;
class QWidget;

namespace velden::base_configurator {

class KvLocationInfoModel;

/// A page of the hardware-resource tabs as the tabs see it.
class IKvLocationInfoWidget : private boost::noncopyable
{
public:
    /// These locations of the panel's device changed; refresh their rows.
    virtual void locationsChanged(const std::set<QString> &ids);
    /// The parameters of the current selection must be shown read-only.
    virtual bool isReadOnly() = 0;
    /// Rebuild what markStale marked out of date.
    virtual void refreshIfStale(KvLocationInfoModel *model) = 0;
    /// Write the view state into the settings group the caller opened.
    virtual void saveState(QSettings *settings) = 0;
    virtual void restoreState(QSettings *settings) = 0;
    /// Empty when nothing or a group row is selected.
    virtual QString currentLocationId() = 0;
    /// False when this panel does not have the location.
    virtual bool gotoLocation(const QString &locationId, const QString &paramId) = 0;
    /// The model's notices were renewed.
    virtual void updateLockAndNoticeIcons(KvLocationInfoModel *model) = 0;
    virtual void markStale() = 0;
    virtual QWidget *widget() = 0;
    /// Nothing to show: the caller drops the panel.
    virtual bool isEmpty(KvLocationInfoModel *model) = 0;
    /// Connects the panel's signals to the hardware-resources widget.
    virtual void connectTo(QObject *receiver) = 0;
    /// Fills the panel from the model, which it does not own.
    virtual void setModel(KvLocationInfoModel *model) = 0;
    /// The implementing object, to compare with a signal's sender or delete later.
    virtual QObject *asObject();
    /// The parameter view now shows these parameters of the current selection.
    virtual void showVisualizations(const std::vector<config_toolkit::ZelParamView> &params);

protected:
    IKvLocationInfoWidget() = default;
    ~IKvLocationInfoWidget() = default;
};

} // namespace velden::base_configurator
