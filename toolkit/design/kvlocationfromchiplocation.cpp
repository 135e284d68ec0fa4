/*
 * Turns a chip location text into a navigation target by parsing it and splitting off the last
 * segment as the parameter.
 */
#include "toolkit/design/kvlocationfromchiplocation.h"

#include "toolkit/core/kvfitchiplocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"

namespace velden::config_toolkit {

using fitter::fitlib::KvFitChipLocation;
using fitter::fitlib::KvFitChipLocationParseException;
using fitter::fitlib::indexedName;

std::unique_ptr<KvLocationInfoLocation> locationFromChipLocation(const QString &deviceId, const QString &chipLocation)
{
    QString locationText;
    QString parameterText;
    try {
        const KvFitChipLocation location = KvFitChipLocation::parseCached(chipLocation);
        // For example, "a[0].b[1].pin[2]" has three segments, so last is 2. The parameter is built
        // from pin and index 2, and the location is the parent's text.
        const int last = location.segmentCount() - 1;
        // An empty text has no segment to name.
        if (last >= 0) {
            parameterText = indexedName(location.segmentName(last), location.segmentIndex(last));
            locationText = location.parent().locationText();
        }
    } catch (const KvFitChipLocationParseException &) {
        // A text that fails to parse leaves both texts empty, and the exception does not
        // propagate.
        locationText.clear();
        parameterText.clear();
    }
    return std::make_unique<KvLocationInfoLocation>(deviceId, locationText, QString(), parameterText, QString());
}

} // namespace velden::config_toolkit
