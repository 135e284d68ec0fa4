#pragma once

#include <QString>

namespace velden::config_toolkit {

/// The numeric range of a number parameter, with the texts shown to the user for its limits.
class ZelParamRangeInfo
{
public:
    ZelParamRangeInfo(double minimum, const QString &minimumDisplay, double maximum,
                      const QString &maximumDisplay, double increment, const QString &incrementDisplay,
                      int numDecimalPlaces);

    double minimum() const { return m_minimum; }
    const QString &minimumDisplay() const { return m_minimumDisplay; }
    double maximum() const { return m_maximum; }
    const QString &maximumDisplay() const { return m_maximumDisplay; }
    double increment() const { return m_increment; }
    const QString &incrementDisplay() const { return m_incrementDisplay; }
    int numDecimalPlaces() const { return m_numDecimalPlaces; }

    /// Numbers only: the display texts take no part, and a NaN equals nothing.
    bool operator==(const ZelParamRangeInfo &other) const;
    bool operator!=(const ZelParamRangeInfo &other) const { return !(*this == other); }

private:
    double m_minimum;
    QString m_minimumDisplay;
    double m_maximum;
    QString m_maximumDisplay;
    double m_increment;
    QString m_incrementDisplay;
    int m_numDecimalPlaces;
};

} // namespace velden::config_toolkit
