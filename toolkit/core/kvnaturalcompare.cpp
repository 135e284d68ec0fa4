#include "toolkit/core/kvnaturalcompare.h"

namespace velden::config_toolkit {

namespace {

// End of the run that starts at pos: all digits or all non-digits.
int runEnd(const QString &s, int pos)
{
    const bool digits = s.at(pos).isDigit();
    int end = pos + 1;
    while (end < s.size() && s.at(end).isDigit() == digits)
        ++end;
    return end;
}

int compareDigitRuns(QStringView a, QStringView b)
{
    while (!a.isEmpty() && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (!b.isEmpty() && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int da = a.at(i).digitValue();
        const int db = b.at(i).digitValue();
        if (da != db)
            return da < db ? -1 : 1;
    }
    return 0;
}

} // namespace

int naturalCompare(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? (b.isEmpty() ? 0 : -1) : 1;

    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        const int ei = runEnd(a, i);
        const int ej = runEnd(b, j);
        const QStringView ra = QStringView(a).mid(i, ei - i);
        const QStringView rb = QStringView(b).mid(j, ej - j);
        int result;
        if (ra.front().isDigit() && rb.front().isDigit())
            result = compareDigitRuns(ra, rb);
        else
            result = ra.compare(rb, Qt::CaseInsensitive);
        if (result != 0)
            return result;
        i = ei;
        j = ej;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace velden::config_toolkit
