#pragma once

#include "query/core/manifestdb/capabilities.h"
#include "query/core/manifestdb/manifestitem.h"

#include <memory>

namespace tessaly::zel::zelqueryapi {

class LibGroup;

/// A version of a middleware library.
class LibItem : public ManifestItem
{
public:
    /// Empty texts, no tokens, the unknown origin.
    LibItem();
    LibItem(const std::shared_ptr<LibGroup> &group, QString versionNum, const QString &commit, QString prefix,
            QString versionDescription, QList<int> flowVersions, Version toolsMinVersion, Version toolsMaxVersion,
            QString requiredCapabilitiesText, QString requiredCapabilitiesV2Text, QString providedCapabilitiesText,
            QUrl manifestUrl, bool notForLocking, int libraryType, int defaultLocationKind, bool hidden,
            int precedence, ManifestOrigin origin);

    bool isLib() const override { return true; }
    const Capabilities &providedCapabilities() const override { return m_provided; }
    const Capabilities &providedCapabilitiesV2() const override { return m_provided; }
    const Capabilities &requiredCapabilities() const override { return m_required; }
    const Capabilities &requiredCapabilitiesV2() const override { return m_requiredV2; }
    /// The provided line, a line feed and the required line, each only with tokens.
    QString capabilitiesText() const override;
    /// As capabilitiesText with the V2 requirements, an empty line between the two lines.
    QString capabilitiesTextV2() const override;
    int defaultLocation() const override { return m_defaultLocationKind; }
    bool consumesCapabilities() const override { return true; }
    bool providesCapabilities() const override { return true; }
    QList<int> bspGenerations() const override;

    const QString &categoryText() const { return m_categoryText; }
    void setCategoryText(const QString &text) { m_categoryText = text; }
    const QString &mutexGroup() const { return m_mutexGroup; }
    const QString &requiredCapabilitiesV2Text() const { return m_requiredCapabilitiesV2Text; }
    /// LibraryType: 1 device database, 2 device-support library.
    int libraryType() const { return m_libraryType; }
    bool hidden() const { return m_hidden; }

private:
    CapabilitiesConsumer m_required;
    CapabilitiesConsumer m_requiredV2;
    CapabilitiesProvider m_provided;
    QString m_categoryText;
    QString m_mutexGroup;
    QString m_requiredCapabilitiesV2Text;
    int m_libraryType = 0;
    int m_defaultLocationKind = 0;
    bool m_hidden = false;
};

/// The item as a library item; empty when it is none.
std::shared_ptr<LibItem> dynamicCastLibItem(const std::shared_ptr<ManifestItem> &item);

/// The union of the generations of the capability objects, ascending.
QList<int> unitedBspGenerations(std::initializer_list<const Capabilities *> capabilities);

} // namespace tessaly::zel::zelqueryapi
