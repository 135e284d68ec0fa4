#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>
#include <QStringList>

#include <QBuffer>

#include <future>
#include <initializer_list>
#include <optional>

namespace tessaly::zel::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace velden::config_toolkit {
class KvInputFile;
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

/// The problem of a file or folder that lies outside the device libraries.
QString outsideLibrariesText(const QString &path);

/// Opens the view.xml under the rules of the device database's data files and reads its root
/// namespace, leaving the file at its start. With library roots (canonical) given, a file that
/// really lies outside them, its links resolved, is refused. A file that does not open, lies
/// outside or has no element is reported and answers nothing.
std::optional<QString> openViewXml(KvInputFile &file, const QStringList &canonicalRoots, KvViewProblemLog &problems);

/// Adds the schemas (":/dtd/..." resources) to the set; a schema that does not
/// load is logged on "development" and left out.
void addViewSchemas(tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas,
                    std::initializer_list<const QString *> schemaPaths);

/// Validates the open view.xml (a file, or its bytes in a buffer) against the set's schema
/// of its root namespace and leaves the device at its start. A namespace without schema is an error at the root
/// element's position; every error names the file, line and column.
KvErrorInfo validateViewXml(QIODevice &file, const QString &path, const QString &xmlns,
                            tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas);

/// The validation of an open view.xml, and the device to read the view from meanwhile.
struct KvViewValidation
{
    /// Valid only while a large view is validated on a thread of its own.
    std::future<KvErrorInfo> running;
    /// The view's bytes, read by the validation and by the reader.
    QBuffer buffer;
};

/// Starts validating a view.xml of at least kParallelValidationSize on a thread of its own, over its
/// bytes, which the reader then reads from the returned device. A smaller view (or one that cannot
/// be read whole) is left to validateViewXml, and the file itself is returned.
QIODevice &startViewValidation(KvInputFile &file, const QString &path, const QString &xmlns,
                               tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas,
                               KvViewValidation &validation);

} // namespace velden::config_toolkit::devicedb
