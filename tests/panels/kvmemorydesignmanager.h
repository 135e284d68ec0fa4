#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"
#include "toolkit/windows/ikvfilemanageruserprompts.h"
#include "toolkit/windows/kvopennewfiledata.h"

#include <QHash>
#include <QMimeData>
#include <QSet>
#include <QUndoStack>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace kvtest {

/// A design-file manager that answers the panels' per-device queries from tables in memory
/// and counts the calls; changes are recorded, not applied. One device.
class MemoryDesignManager : public velden::config_toolkit::IZelDesignFileManager
{
public:
    class NoPrompts : public velden::config_toolkit::IKvFileManagerUserPrompts
    {
    public:
        QMessageBox::StandardButton askSaveModified(bool) override { return QMessageBox::Cancel; }
        QString askOpenFileName() override { return {}; }
    };

    explicit MemoryDesignManager(velden::config_toolkit::KvDeviceInfo device)
        : IZelDesignFileManager(new NoPrompts, new QUndoStack, nullptr, true)
        , deviceInfo(std::move(device))
    {
    }

    // Tables; a location missing from one answers empty or false.
    velden::config_toolkit::KvDeviceInfo deviceInfo;
    QSet<QString> enabled;
    QSet<QString> withTemplates; // empty: every location has templates
    QHash<QString, std::map<int, QStringList>> lockReasons;
    QHash<QString, QList<velden::config_toolkit::ZelParamChoiceEntryView>> choices;
    QHash<QString, QString> personality;
    QHash<QString, QStringList> aliases;
    QHash<QString, QString> defaultNames;
    QHash<QString, QString> parents;
    QHash<QString, QByteArray> diagrams; // diagram JSON by diagram type
    /// Set: the manager follows changes, and locationsChangedSince hands these ids out once;
    /// unset: it cannot tell, as the interface's default.
    std::optional<std::set<QString>> reportedChanges;
    mutable long calls = 0;

    bool known(const QString &deviceId) const
    {
        ++calls;
        return deviceId == deviceInfo.id();
    }

    bool openExistingFile(const QString &) override { return false; }
    std::unique_ptr<velden::config_toolkit::KvOpenNewFileData> promptNewFileData(const QString &) override
    {
        return nullptr;
    }
    QString createNewFile(std::unique_ptr<velden::config_toolkit::KvOpenNewFileData>) override { return {}; }
    bool close() override { return true; }
    bool save(bool, bool) override { return false; }
    QList<velden::config_toolkit::KvNotice> notices() override { return {}; }
    QStringList logFiles() override { return {}; }
    QStringList deviceMpns() override { return {deviceInfo.mpn()}; }
    velden::config_toolkit::KvErrorInfo applyDeviceList(std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                        const QStringList &) override
    {
        return {};
    }
    velden::config_toolkit::IKvDcCatalog *deviceCatalog() const override { return nullptr; }
    velden::config_toolkit::KvDesignFileUserPrompts *userPrompts() const override { return nullptr; }

    velden::config_toolkit::KvDeviceInfo device(const QString &deviceId) override
    {
        return known(deviceId) ? deviceInfo : velden::config_toolkit::KvDeviceInfo();
    }
    bool hasPersonalityTemplates(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) && (withTemplates.isEmpty() || withTemplates.contains(id));
    }
    bool isLocationEnabled(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) && enabled.contains(id);
    }
    std::map<int, QStringList> getLockReason(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? lockReasons.value(id) : std::map<int, QStringList>();
    }
    QList<velden::config_toolkit::ZelParamChoiceEntryView> getPersonalityChoices(const QString &deviceId,
                                                                                 const QString &id) override
    {
        return known(deviceId) ? choices.value(id) : QList<velden::config_toolkit::ZelParamChoiceEntryView>();
    }
    QString getPersonalityTemplateId(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) && enabled.contains(id) ? personality.value(id) : QString();
    }
    QStringList getAliases(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? aliases.value(id) : QStringList();
    }
    QString getDefaultName(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? defaultNames.value(id) : QString();
    }
    QString getPersonalityFile(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? QStringLiteral("/templates/%1.xml").arg(personality.value(id)) : QString();
    }
    QString getParentLocationId(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? parents.value(id) : QString();
    }
    QString getRootLocationId(const QString &deviceId, const QString &id) override
    {
        QString root = id;
        while (known(deviceId) && !parents.value(root).isEmpty())
            root = parents.value(root);
        return root;
    }
    velden::config_toolkit::KvErrorInfo enablePersonality(const QString &deviceId,
                                                          std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                          const QString &id, const QString &) override
    {
        if (known(deviceId))
            enabled.insert(id);
        return {};
    }
    velden::config_toolkit::KvErrorInfo enablePersonality(const QString &deviceId,
                                                          std::unique_ptr<velden::config_toolkit::KvLocation> location,
                                                          const QString &id, const QString &text,
                                                          const QString &) override
    {
        return enablePersonality(deviceId, std::move(location), id, text);
    }
    velden::config_toolkit::KvErrorInfo disablePersonality(const QString &deviceId,
                                                           std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                           const QString &id, const QString &) override
    {
        if (known(deviceId))
            enabled.remove(id);
        return {};
    }
    velden::config_toolkit::KvErrorInfo setAliases(const QString &deviceId,
                                                   std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                   const QString &id, const QString &, QStringList names) override
    {
        if (known(deviceId))
            aliases.insert(id, names);
        return {};
    }
    velden::config_toolkit::KvErrorInfo changePersonality(const QString &deviceId,
                                                          std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                          const QString &id, const QString &,
                                                          const QString &templateId) override
    {
        if (known(deviceId))
            personality.insert(id, templateId);
        return {};
    }
    QMimeData *copyPersonality(const QString &, const QString &) override { return new QMimeData; }
    bool canPastePersonality(const QString &, const QMimeData *, const QString &) override { return false; }
    velden::config_toolkit::KvErrorInfo pastePersonality(const QString &,
                                                         std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                         const QString &, const QString &, const QString &,
                                                         const QMimeData *) override
    {
        return {};
    }
    std::optional<std::set<QString>> locationsChangedSince(const QString &deviceId, quint64 &mark) override
    {
        if (!known(deviceId) || !reportedChanges)
            return std::nullopt;
        ++mark;
        return std::exchange(*reportedChanges, {});
    }
    velden::config_toolkit::KvDiagramJson getDiagramJSON(const QString &deviceId, const QString &,
                                                         const QString &diagramType, bool) override
    {
        velden::config_toolkit::KvDiagramJson json;
        if (known(deviceId) && diagrams.contains(diagramType))
            json.jsonShapes = diagrams.value(diagramType);
        return json;
    }
};

} // namespace kvtest
