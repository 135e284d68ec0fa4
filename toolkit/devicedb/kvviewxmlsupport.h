#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <initializer_list>

QT_BEGIN_NAMESPACE
class QFile;
QT_END_NAMESPACE

namespace tessaly::zel::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace velden::config_toolkit::devicedb {

/// The problems met while reading one view.xml: each is logged at debug level on
/// "development", and the first also as a warning on "LOCAL", so that a view read
/// only in part does not go unnoticed.
class KvViewProblemLog
{
public:
    void report(const QString &message);

private:
    bool m_reported = false;
};

/// Adds the schemas (":/dtd/..." resources) to the set; a schema that does not
/// load is logged on "development" and left out.
void addViewSchemas(tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas,
                    std::initializer_list<const QString *> schemaPaths);

/// Validates the open view.xml against the set's schema of its root namespace and
/// leaves the file at its start. A namespace without schema is an error at the root
/// element's position; every error names the file, line and column.
KvErrorInfo validateViewXml(QFile &file, const QString &path, const QString &xmlns,
                            tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas);

} // namespace velden::config_toolkit::devicedb
