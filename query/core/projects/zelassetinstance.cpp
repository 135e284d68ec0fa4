#include "query/core/projects/zelassetinstance.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/manifests/versionfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

constexpr int kWarning = 3;
constexpr int kError = 4;

QString tr(const char *text)
{
    return QCoreApplication::translate("AssetInstance", text);
}

void addMessage(QueryAPIErrorList &errors, int severity, const QString &text)
{
    if (!text.isEmpty())
        errors.add(QueryAPIError(severity, text));
}

} // namespace

std::shared_ptr<ZelAssetInstance> ZelAssetInstance::create(QueryAPIErrorList &errors, const QDir &directory)
{
    auto instance = std::make_shared<ZelAssetInstance>();
    if (!instance->readVersion(errors, directory))
        return nullptr;
    return instance;
}

bool ZelAssetInstance::readVersion(QueryAPIErrorList &errors, const QDir &directory)
{
    m_directory = directory;
    const QString xmlPath = directory.absoluteFilePath(QStringLiteral("version.xml"));
    const QString textPath = directory.absoluteFilePath(QStringLiteral("version.txt"));
    const bool hasXml = QFileInfo::exists(xmlPath);
    const bool hasVersionFile = hasXml || QFileInfo::exists(textPath);
    if (hasVersionFile) {
        QString error;
        if (hasXml) {
            if (!readXmlFile(xmlPath, m_version, error))
                addMessage(errors, kWarning, error);
        } else if (!readSingleLineFile(textPath, m_version, error)) {
            addMessage(errors, kError, error);
        }
    }

    const QString propsPath = directory.absoluteFilePath(QStringLiteral("props.json"));
    if (!QFileInfo::exists(propsPath))
        return true;
    QFile file(propsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        addMessage(errors, kError, tr("cannot open middleware property file '%1'").arg(propsPath));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        addMessage(errors, kError,
                   tr("cannot parse middleware property file '%1' - %2").arg(propsPath, parseError.errorString()));
        return false;
    }
    if (!json.isObject()) {
        addMessage(errors, kError,
                   tr("cannot parse middleware property file '%1' - file does not contain a JSON object")
                       .arg(propsPath));
        return false;
    }
    m_properties = json.object();
    if (hasVersionFile)
        return true;
    const QJsonValue text = m_properties.value(QStringLiteral("core")).toObject().value(QStringLiteral("version"));
    if (!text.isString())
        return true;
    try {
        m_version = Version(QStringView(text.toString()).trimmed());
    } catch (const std::exception &) {
        addMessage(errors, kError,
                   tr("cannot parse middleware property file '%1' - property 'core.version' is not valid - '%2'")
                       .arg(propsPath, text.toString()));
        return false;
    }
    return true;
}

} // namespace tessaly::zel::zelqueryapi
