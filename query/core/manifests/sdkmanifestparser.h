#pragma once

#include "query/api/manifestorigin.h"
#include "query/core/manifests/manifestparserbase.h"

#include <QList>

#include <memory>

class QJsonObject;

namespace tessaly::zel::zelqueryapi {

class SdkGroup;
class SdkItem;

/// Reads one SDK manifest (JSON): the SDKs with their versions and the asset versions of each.
/// SDKs or assets whose ids repeat (ignoring case) are dropped with a warning.
class SdkManifestParser : public ManifestParserBase
{
    Q_OBJECT

public:
    SdkManifestParser(Logger *logger, QByteArray data, QUrl url, int precedence, ManifestOrigin origin,
                      int operatingMode);
    ~SdkManifestParser() override;

    /// True when no error or fatal entry was added. Never throws.
    bool parse() override;

    const QList<std::shared_ptr<const SdkGroup>> &sdkGroups() const { return m_sdkGroups; }
    int precedence() const { return m_precedence; }
    const ManifestOrigin &origin() const { return m_origin; }
    int operatingMode() const { return m_operatingMode; }

private:
    void readSdkDocument();
    std::shared_ptr<const SdkGroup> readSdk(const QJsonObject &sdk, const QString &location);
    std::shared_ptr<const SdkItem> readSdkVersion(const QJsonObject &version, const QString &location,
                                                  const QString &sdkId);
    /// Adds the error of the template when the key does not hold a non-blank string.
    bool requireText(const QJsonObject &object, const QString &location, const QString &key, int severity = 4);
    void dropDuplicateSdks(QList<std::shared_ptr<const SdkGroup>> &groups);

    QList<std::shared_ptr<const SdkGroup>> m_sdkGroups;
    int m_precedence = 0;
    ManifestOrigin m_origin;
    int m_operatingMode = 1;
};

} // namespace tessaly::zel::zelqueryapi
