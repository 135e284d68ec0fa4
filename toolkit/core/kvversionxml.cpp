#include "toolkit/core/kvversionxml.h"

#include "toolkit/core/kvfileutils.h"
#include "toolkit/core/kvstringutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringConverter>
#include <QTextStream>
#include <QXmlStreamReader>

namespace velden::config_toolkit {

KvResultOrError<KvVersion> readVersionXml(const QDir &folder)
{
    const auto file = scanVersionedFolders(folder, QStringLiteral("version.xml"), QLatin1Char('-'), KvVersion());
    if (!file.hasValue()) {
        return makeErrorInfo(QCoreApplication::translate("KvVersion", "Version file not found under %1.")
                                 .arg(folder.absolutePath()));
    }
    const QString path = file.value().absoluteFilePath();

    QString text;
    QFile device(path);
    if (device.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&device);
        stream.setEncoding(QStringConverter::Utf8);
        text = stream.readAll();
    }

    QXmlStreamReader reader(text);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (!reader.isStartElement() || reader.name() != QLatin1String("version")) {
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
        const QJsonDocument document = QJsonDocument::fromJson(readTextFile(file.value().absoluteFilePath()).toUtf8());
        const QJsonValue version =
            document.object().value(QStringLiteral("core")).toObject().value(QStringLiteral("version"));
        if (!version.isUndefined())
            return parseVersion(version.toString());
    }
    return KvVersion();
}

} // namespace velden::config_toolkit
