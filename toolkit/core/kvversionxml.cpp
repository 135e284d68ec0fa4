/*
 * Reads a folder's version from "version.xml" or from the "core" object of "props.json", each
 * found through scanVersionedFolders with '-' as the separator. The XML file is opened under
 * KvInputFile's description bound and entered through readRootElement, which refuses a document
 * type declaration; the root element must be "version", and its text goes to parseVersion. The
 * JSON reader treats a missing or unreadable file, or a missing member, as success with every part
 * -1.
 */
#include "toolkit/core/kvversionxml.h"

#include "toolkit/core/kvfileutils.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace velden::config_toolkit {

KvResultOrError<KvVersion> readVersionXml(const QDir &folder)
{
    const auto found = scanVersionedFolders(folder, QStringLiteral("version.xml"), QLatin1Char('-'), KvVersion());
    if (!found.hasValue()) {
        // A "version.xml" that is no file (a pipe, a device, a folder) is named with the reason.
        const KvInputFile plain(folder.absoluteFilePath(QStringLiteral("version.xml")), kvinputbound::kDescription);
        // This second file is opened only to learn whether a non-file at that path was refused;
        // its error then replaces the plain not-found text.
        if (plain.status() == KvInputFile::Status::Refused)
            return plain.error();
        return makeErrorInfo(QCoreApplication::translate("KvVersion", "Version file not found under %1.")
                                 .arg(folder.absolutePath()));
    }
    const QString path = found.value().absoluteFilePath();

    KvInputFile file(path, kvinputbound::kDescription);
    if (file.status() == KvInputFile::Status::Refused)
        return file.error();

    QXmlStreamReader reader;
    // Without an open file the reader has no input, so no element is entered and the format error
    // below is returned.
    if (file.isOpen())
        reader.setDevice(&file.device());
    const bool entered = readRootElement(reader);
    // CustomError here is the refused declaration, reported with the path, line and column the
    // reader stopped at.
    if (reader.error() == QXmlStreamReader::CustomError) {
        return makeErrorInfo(QStringLiteral("%1(%2,%3): %4")
                                 .arg(path, QString::number(reader.lineNumber()),
                                      QString::number(reader.columnNumber()), reader.errorString()));
    }
    // Other reader failures, such as malformed XML, also end here, as does a root element with
    // another name.
    if (!entered || reader.name() != QLatin1String("version")) {
        return makeErrorInfo(
            QCoreApplication::translate("KvVersion", "Illegal file format. 'version' element not found. %1.").arg(path));
    }
    return parseVersion(reader.readElementText());
}

KvResultOrError<KvVersion> readPropsJsonVersion(const QString &folderPath)
{
    const QDir folder(QDir::cleanPath(folderPath));
    const auto file = scanVersionedFolders(folder, QStringLiteral("props.json"), QLatin1Char('-'), KvVersion());
    if (file.hasValue()) {
        const QJsonDocument document = QJsonDocument::fromJson(
            readInputFile(file.value().absoluteFilePath(), kvinputbound::kProperties).optionalValue().value_or(QByteArray()));
        const QJsonValue version =
            document.object().value(QStringLiteral("core")).toObject().value(QStringLiteral("version"));
        // A present member that is not a string converts to empty text, which parseVersion rejects
        // as empty.
        if (!version.isUndefined())
            return parseVersion(version.toString());
    }
    return KvVersion();
}

} // namespace velden::config_toolkit
