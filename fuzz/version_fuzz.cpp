// Version texts: parsing throws only "Invalid version", a parsed version prints to a text that
// parses back to the same version, and the non-throwing parse agrees with the throwing one.
#include "query/api/queryapierrorlist.h"
#include "query/api/version.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    bool valid = true;
    Version version;
    try {
        version = Version(QStringView(text));
    } catch (const std::runtime_error &error) {
        if (std::strcmp(error.what(), "Invalid version") != 0)
            std::abort();
        valid = false;
    }
    QueryAPIErrorList errors;
    const Version parsed = Version::parse(text, errors, QStringLiteral("'%1': %2"));
    if (valid != parsed.isValid() || valid != errors.isEmpty() || (valid && parsed.compare(version) != 0))
        std::abort();
    if (!valid)
        return 0;
    if (version.major() < 0 || version.minor() < 0)
        std::abort();
    const Version again(QStringView(version.toString(true)));
    if (again.compare(version) != 0 || again.toString(true) != version.toString(true)
        || qHash(again, 5) != qHash(version, 5))
        std::abort();
    return 0;
}
