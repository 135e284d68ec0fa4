/*
 * Hexadecimal switch; hexDigitWidth is untouched and, when nonzero, takes precedence over the byte
 * padding.
 */
#include "toolkit/core/kvrangepropoptions.h"

namespace velden::config_toolkit {

void KvRangePropOptions::setHexFormat()
{
    displayIntegerBase = 16;
    prefix = QStringLiteral("0x");
    padToWholeBytes = true;
}

} // namespace velden::config_toolkit
