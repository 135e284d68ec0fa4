#pragma once

#include "query/api/sdkidentity.h"

#include <QList>
#include <QMetaType>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class SdkSelectionForm;
}

Q_DECLARE_METATYPE(std::shared_ptr<const tessaly::zel::zelqueryapi::SdkGroup>)
Q_DECLARE_METATYPE(std::shared_ptr<const tessaly::zel::zelqueryapi::SdkItem>)
// Equal when both are empty, or both filled with equal identities (std::optional's operator==).
Q_DECLARE_METATYPE(std::optional<tessaly::zel::zelqueryapi::SdkIdentity>)

namespace tessaly::zel::shared_toolkit {

/// Two combo boxes for an SDK of the manifests and one of its versions. Entries for an SDK or a
/// version that a project names but the manifests lack hold the identity as their data.
class SdkSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    /// Modes of setSdkGroups.
    enum SelectionMode : int {
        FreeChoice = 0,
        VersionOfGivenSdk = 1,
    };

    explicit SdkSelectionWidget(QWidget *parent = nullptr);
    ~SdkSelectionWidget() override;

    /// Refills both combo boxes without emitting anything. Mode 0 offers every SDK after a None
    /// entry; mode 1 only the identity's SDK, whose versions can be chosen or the SDK removed;
    /// other modes list nothing.
    void setSdkGroups(const std::optional<zelqueryapi::SdkIdentity> &identity,
                      const QList<std::shared_ptr<const zelqueryapi::SdkGroup>> &sdkGroups, int mode);

    int selectionMode() const { return m_selectionMode; }

signals:
    /// Null means no SDK.
    void sdkSelectionChanged(std::shared_ptr<const tessaly::zel::zelqueryapi::SdkItem> sdkItem);

private slots:
    void sdkGroupChanged(int index);
    void sdkItemChanged(int index);

private:
    /// Appends the group's versions; returns the index of the last one equal to the version.
    int appendVersions(const zelqueryapi::SdkGroup &group, const std::optional<zelqueryapi::Version> &match);
    /// The version entry's item, null for any other entry or an index at or before the base.
    std::shared_ptr<const zelqueryapi::SdkItem> itemAt(int index) const;

    Ui::SdkSelectionForm *m_form;
    int m_selectionMode = 0;
    int m_groupBaseIndex = -1;
    int m_versionBaseIndex = -1;
};

} // namespace tessaly::zel::shared_toolkit
