#include "query/core/manifests/versionfiles.h"

#include "query/api/version.h"
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QXmlStreamReader>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("VersionFiles", text);
}

/// The version of the text, or the failure text of the parse.
bool parseVersion(const QString &text, Version &version, QString &failure)
{
    try {
        version = Version(QStringView(text).trimmed());
        return true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        return false;
    }
}

/// The whole version file, a regular file within the bound of description files; a missing or
/// unreadable file has the message of a failed open, a refused one the reader's message.
bool readVersionBytes(const QString &path, QByteArray &bytes, QString &error)
{
    using velden::config_toolkit::KvInputFile;
    KvInputFile file(path, velden::config_toolkit::kvinputbound::kDescription);
    if (file.status() == KvInputFile::Status::Missing) {
        error = tr("could not open file '%1' for reading").arg(path);
        return false;
    }
    if (!file.isOpen()) {
        error = file.errorString();
        return false;
    }
    file.device().setTextModeEnabled(true);
    velden::config_toolkit::KvResultOrError<QByteArray> read = file.readAll();
    if (!read) {
        error = read.error().message();
        return false;
    }
    bytes = std::move(read.value());
    return true;
}

} // namespace

bool readSingleLineFile(const QString &path, Version &version, QString &error)
{
    QByteArray bytes;
    if (!readVersionBytes(path, bytes, error))
        return false;
    QTextStream stream(bytes);
    if (stream.atEnd()) {
        error = tr("file '%1' was empty").arg(path);
        return false;
    }
    const QString first = stream.readLine();
    while (!stream.atEnd()) {
        if (!stream.readLine().trimmed().isEmpty()) {
            error = tr("file '%1' had more than a single line of information").arg(path);
            return false;
        }
    }
    Version read;
    QString failure;
    if (!parseVersion(first, read, failure)) {
        error = tr("file '%1' the text was not a valid version - %2").arg(path, failure);
        return false;
    }
    version = read;
    return true;
}

bool readXmlFile(const QString &path, Version &version, QString &error)
{
    QByteArray bytes;
    if (!readVersionBytes(path, bytes, error))
        return false;
    // The whole document must be well formed; the root's text is all text below it, as a DOM
    // element's text would be. External entities are never resolved by the stream reader.
    QXmlStreamReader reader(bytes);
    QString rootName;
    QString rootText;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth++ == 0 && rootName.isNull())
                rootName = reader.name().toString();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (depth > 0)
                rootText += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || rootName.isNull()) {
        error = tr("file '%1' was not a valid XML file").arg(path);
        return false;
    }
    if (rootName.toLower() != QLatin1String("version"))
        return false;
    Version read;
    QString failure;
    if (!parseVersion(rootText, read, failure)) {
        error = tr("file '%1' contained a version value '%2' that was not valid - %3").arg(path, rootText, failure);
        return false;
    }
    version = read;
    return true;
}

} // namespace tessaly::zel::zelqueryapi
