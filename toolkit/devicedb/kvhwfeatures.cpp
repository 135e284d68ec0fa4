#include "toolkit/devicedb/kvhwfeatures.h"

#include "toolkit/core/kvstringutils.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <cstddef>
#include <utility>
#include <vector>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kDeviceFeatures("DeviceFeatures");
const QLatin1String kFeature("Feature");
const QLatin1String kName("name");
const QLatin1String kTypes("types");

const KvLodraFileFormat &featuresFormat()
{
    static const KvLodraFileFormat format{QString(kDeviceFeatures), {featuresSchemaPath()}, false};
    return format;
}

std::shared_ptr<KvHwFeatures> readFeaturesRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwFeatures>();
    record->features = readDeviceFeatures(reader);
    return record;
}

// The features file from a SAX2 parse, as readFeaturesRoot reads it; gives up where that raises.
class FeaturesSaxReader : public KvLodraSaxReader
{
public:
    std::shared_ptr<KvHwFeatures> take() { return std::move(m_record); }

protected:
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        if (depth == 1) {
            if (name != kDeviceFeatures || !versionAtMost(attributes, 1))
                giveUp();
            else
                m_record = std::make_shared<KvHwFeatures>();
            return;
        }
        // Only the root's children are read, none of their content.
        skipElement();
        if (name != kFeature)
            return;
        QString featureName = text(attributes, u"name");
        QStringList types;
        if (const XMLCh *typesText = value(attributes, u"types"))
            types = typesOf(view(typesText));
        if (!m_record->features.try_emplace(std::move(featureName), std::move(types)).second)
            giveUp();
    }

    void end(int) override {}

private:
    // Files repeat a few lists of types over thousands of features: each text is split once
    // and its list shared.
    QStringList typesOf(QStringView typesText)
    {
        for (const auto &[seen, types] : m_typeLists) {
            if (seen == typesText)
                return types;
        }
        QStringList types = splitAndTrim(typesText.toString());
        if (m_typeLists.size() < kTypeListsKept)
            m_typeLists.emplace_back(typesText.toString(), types);
        return types;
    }

    static constexpr std::size_t kTypeListsKept = 32;
    std::shared_ptr<KvHwFeatures> m_record;
    std::vector<std::pair<QString, QStringList>> m_typeLists;
};

} // namespace

const QString &featuresSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdatafeatures_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwFeatures>> loadFeatures(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwFeatures, FeaturesSaxReader>(path, validate, featuresFormat(),
                                                                       readFeaturesRoot);
}

std::map<QString, QStringList> readDeviceFeatures(QXmlStreamReader &reader)
{
    std::map<QString, QStringList> features;
    if (!checkXmlVersion(reader, 1))
        return features;
    while (reader.readNextStartElement()) {
        if (reader.name() == kFeature) {
            const QXmlStreamAttributes attributes = reader.attributes();
            QString name = attributes.value(kName).toString();
            QStringList types;
            if (attributes.hasAttribute(kTypes))
                types = splitAndTrim(attributes.value(kTypes).toString());
            if (!features.try_emplace(name, std::move(types)).second) {
                reader.raiseError(QCoreApplication::translate("KvHwFeatures", "Duplicate parameter %1").arg(name));
                break;
            }
        }
        reader.skipCurrentElement();
    }
    return features;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
