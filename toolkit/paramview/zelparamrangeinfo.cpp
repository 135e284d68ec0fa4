/*
 * Stores the limits, step and decimal places of a number parameter together with their display
 * texts.
 */
#include "toolkit/paramview/zelparamrangeinfo.h"

namespace velden::config_toolkit {

ZelParamRangeInfo::ZelParamRangeInfo(double minimum, const QString &minimumDisplay, double maximum,
                                     const QString &maximumDisplay, double increment,
                                     const QString &incrementDisplay, int numDecimalPlaces)
    : m_minimum(minimum)
    , m_minimumDisplay(minimumDisplay)
    , m_maximum(maximum)
    , m_maximumDisplay(maximumDisplay)
    , m_increment(increment)
    , m_incrementDisplay(incrementDisplay)
    , m_numDecimalPlaces(numDecimalPlaces)
{
}

bool ZelParamRangeInfo::operator==(const ZelParamRangeInfo &other) const
{
    // Exact double comparison, so a minimum of 0.1 + 0.2 does not equal one of 0.3.
    return m_minimum == other.m_minimum && m_maximum == other.m_maximum && m_increment == other.m_increment
           && m_numDecimalPlaces == other.m_numDecimalPlaces;
}

} // namespace velden::config_toolkit
