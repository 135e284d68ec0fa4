/*
 * Reads an MPC locations file into a hash from each MPC id to its parsed chip location, and looks
 * a location up by id or an id by location. loadMpcLocations hands the path, the format (root
 * "MpcLocations", one schema) and the root reader to the shared Lodra data file loader. The root
 * reader files each MpcLocation child and skips any other child.
 */
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include "toolkit/core/kvxmlattributes.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

using fitter::fitlib::KvFitChipLocation;
using fitter::fitlib::KvFitChipLocationParseException;

const QLatin1String kMpcLocations("MpcLocations");
const QLatin1String kMpcLocation("MpcLocation");

const viewlodra::KvLodraFileFormat &mpcLocationsFormat()
{
    static const viewlodra::KvLodraFileFormat format{QString(kMpcLocations), {mpcLocationsSchemaPath()}, false};
    return format;
}

// A location that does not parse raises a reader error and returns without skipping the element,
// and the loop in readMpcLocationsRoot then stops on hasError. A repeated mpcId replaces the
// earlier location, because QHash::insert overwrites.
void readMpcLocation(QXmlStreamReader &reader, KvHwMpcLocations &record)
{
    const QString mpcId = requiredAttribute(reader, QLatin1String("mpcId"));
    const QString location = requiredAttribute(reader, QLatin1String("location"));
    try {
        record.locations.insert(mpcId, KvFitChipLocation::parseCached(location));
    } catch (const KvFitChipLocationParseException &e) {
        reader.raiseError(QString::fromLocal8Bit(e.what()));
        return;
    }
    reader.skipCurrentElement();
}

std::shared_ptr<KvHwMpcLocations> readMpcLocationsRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwMpcLocations>();
    // The loop stops at the root's end tag or at the first reader error. The record built so far
    // is still returned, and the reader's error state carries the failure.
    while (!reader.hasError() && reader.readNextStartElement()) {
        if (reader.name() == kMpcLocation)
            readMpcLocation(reader, *record);
        else
            reader.skipCurrentElement();
    }
    return record;
}

} // namespace

std::optional<KvFitChipLocation> KvHwMpcLocations::getLocation(const QString &mpcId) const
{
    const auto found = locations.constFind(mpcId);
    if (found == locations.constEnd())
        return std::nullopt;
    return *found;
}

// The scan is linear and compares location texts, so its cost grows with the number of ids. When
// several ids share a text, QHash iteration order picks the one returned.
std::optional<QString> KvHwMpcLocations::getMpcId(const KvFitChipLocation &location) const
{
    for (auto it = locations.constBegin(); it != locations.constEnd(); ++it) {
        if (it.value().locationText() == location.locationText())
            return it.key();
    }
    return std::nullopt;
}

const QString &mpcLocationsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvmpclocations_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwMpcLocations>> loadMpcLocations(const QString &path, bool validate)
{
    return viewlodra::loadLodraDataFile<KvHwMpcLocations>(path, validate, mpcLocationsFormat(), readMpcLocationsRoot);
}

} // namespace velden::config_toolkit::devicedb::viewstudio
