#include "toolkit/core/kvversionxml.h"

#include "toolkit/core/kvfileutils.h"

#include <QCoreApplication>
#include <QFile>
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

} // namespace velden::config_toolkit
