#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/windows/ikvdesignfilewindowmanager.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QMimeData;

namespace velden::config_toolkit {

class KvDesignFileUserPrompts;
struct KvDiagramJson;
class KvLocation;
class ZelParamChoiceEntryView;

/// The design-file manager as the windows, the device modifiers and the resource panels
/// see it.
class IZelDesignFileManager : public IKvDesignFileWindowManager
{
    Q_OBJECT
public:
    using IKvDesignFileWindowManager::IKvDesignFileWindowManager;
    ~IZelDesignFileManager() override;

    virtual KvDesignFileUserPrompts *userPrompts() const = 0;

    // The operations on one device that the resource panels use. A device id the design
    // does not hold gets an empty or failed answer.
    virtual KvDeviceInfo device(const QString &deviceId) = 0;
    virtual bool hasPersonalityTemplates(const QString &deviceId, const QString &locationId) = 0;
    virtual bool isLocationEnabled(const QString &deviceId, const QString &locationId) = 0;
    /// Lock-reason texts by kind (1 enabled, 2 disabled, 4 contents).
    virtual std::map<int, QStringList> getLockReason(const QString &deviceId, const QString &locationId) = 0;
    virtual QList<ZelParamChoiceEntryView> getPersonalityChoices(const QString &deviceId,
                                                                 const QString &locationId) = 0;
    virtual QString getPersonalityTemplateId(const QString &deviceId, const QString &locationId) = 0;
    virtual QStringList getAliases(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getDefaultName(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getPersonalityFile(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getParentLocationId(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getRootLocationId(const QString &deviceId, const QString &locationId) = 0;
    virtual KvErrorInfo enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText) = 0;
    virtual KvErrorInfo enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText,
                                          const QString &templateId) = 0;
    virtual KvErrorInfo disablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                           const QString &locationId, const QString &displayText) = 0;
    virtual KvErrorInfo setAliases(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                   const QString &locationId, const QString &displayText, QStringList aliases) = 0;
    virtual KvErrorInfo changePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText,
                                          const QString &templateId) = 0;
    /// Never null; the caller owns it.
    virtual QMimeData *copyPersonality(const QString &deviceId, const QString &locationId) = 0;
    virtual bool canPastePersonality(const QString &deviceId, const QMimeData *data, const QString &locationId) = 0;
    virtual KvErrorInfo pastePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                         const QString &undoText, const QString &locationId,
                                         const QString &displayText, const QMimeData *data) = 0;
    /// The diagram and style JSON of a resource's diagram; "{}" and "[]" when there are none.
    virtual KvDiagramJson getDiagramJSON(const QString &deviceId, const QString &resourceId,
                                         const QString &diagramType, bool requiresRoutingData) = 0;
    /// The device's locations whose answers may have changed after the mark (a value an
    /// earlier call left in it), and through mark the mark of now. None when the manager does
    /// not know, as this default: then every answer may have changed.
    virtual std::optional<std::set<QString>> locationsChangedSince(const QString &deviceId, quint64 &mark);

signals:
    /// The back end reports these locations of the device as changed.
    void locationChanged(QString deviceId, std::set<QString> ids);
};

} // namespace velden::config_toolkit
