#pragma once

#include <QString>

namespace velden::config_toolkit {

/// The settings of a spin box that edits an unsigned value.
struct KvRangePropOptions
{
    int minimum = 0;
    int maximum = 2147483647;
    int singleStep = 1;
    int stepType = 0;
    QString specialValueText;
    QString prefix;
    QString suffix;
    int displayIntegerBase = 10;
    /// 0: no fixed width.
    int hexDigitWidth = 0;
    bool padToWholeBytes = false;

    /// Hexadecimal display with the prefix "0x", padded to whole bytes.
    void setHexFormat();
};

} // namespace velden::config_toolkit
