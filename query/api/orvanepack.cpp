/*
 * Builds the value type for one pack's registry data: the full constructor sets every field but
 * the attributes, which stay empty until setAttributes. The short constructor sets only the guid,
 * feature id and title, leaving versionNumeric at 0 and earlyAccess false.
 */
#include "query/api/orvanepack.h"

#include <utility>

namespace tessaly::zel::zelqueryapi {

// The texts and the documentation list arrive by value and are moved into the members, so a
// temporary passed in is not copied a second time.
OrvanePack::OrvanePack(QString guid, QString featureId, QString title, const Version &version, int versionNumeric,
                       const QDir &path, QString exePath, QString toolImage, QString uninstallPath,
                       QString description, QString tags, QString help, QString licenses, QString release,
                       bool earlyAccess, QList<DocumentationLink> documentation)
    : m_guid(std::move(guid)), m_featureId(std::move(featureId)), m_title(std::move(title)), m_version(version),
      m_versionNumeric(versionNumeric), m_path(path), m_exePath(std::move(exePath)),
      m_toolImage(std::move(toolImage)), m_uninstallPath(std::move(uninstallPath)),
      m_description(std::move(description)), m_tags(std::move(tags)), m_help(std::move(help)),
      m_licenses(std::move(licenses)), m_release(std::move(release)), m_earlyAccess(earlyAccess),
      m_documentation(std::move(documentation))
{
}

OrvanePack::OrvanePack(QString guid, QString featureId, QString title)
    : m_guid(std::move(guid)), m_featureId(std::move(featureId)), m_title(std::move(title))
{
}

OrvanePack::~OrvanePack() = default;

} // namespace tessaly::zel::zelqueryapi
