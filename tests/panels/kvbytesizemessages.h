#pragma once

#include <QString>

namespace kvtest {

/// The byte-size reader's message for a text of neither accepted form.
inline QString byteSizeFormatMessage(const QString &text)
{
    return QStringLiteral("Cannot parse '%1'. Invalid format. Data must be entered in one of the following formats:\n"
                          "* A whole number in decimal with or without units (ex. 1, 10 kb, 12 MB, etc.).\n"
                          "* A hexadecimal number with or without units (ex. 0x00, 0X00, 0x00 GB, etc.).")
        .arg(text);
}

} // namespace kvtest
