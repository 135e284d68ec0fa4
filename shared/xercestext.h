#pragma once

#include <QString>

#include <xercesc/util/XercesDefs.hpp>

#include <type_traits>

namespace tessaly::zel::shared_toolkit::xml_utils {

static_assert(sizeof(XMLCh) == sizeof(char16_t), "XMLCh must be a UTF-16 code unit");

/// A Xerces string as a QString; null gives an empty string.
inline QString fromXmlCh(const XMLCh *text)
{
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t *>(text)) : QString();
}

/// A QString as a Xerces string; valid as long as the QString lives unchanged.
inline const XMLCh *toXmlCh(const QString &text)
{
    return reinterpret_cast<const XMLCh *>(text.utf16());
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
