#include "toolkit/core/kvnaturalcompare.h"

namespace velden::config_toolkit {

namespace {

// End of the run that starts at pos: all digits or all non-digits.
qsizetype runEnd(const QString &s, qsizetype pos)
{
    const bool digits = s.at(pos).isDigit();
    qsizetype end = pos + 1;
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
        if (a.at(i) != b.at(i))
            return a.at(i).unicode() < b.at(i).unicode() ? -1 : 1;
    }
    return 0;
}

// A digit run against a non-digit run. The first characters always differ, so only
// the digit's place matters: every digit, whatever its script, stands where the ASCII
// digits do. Without this, '11' < 'z' < U+0665 < '11' would form a cycle.
int compareMixedRuns(QStringView a, QStringView b)
{
    const auto asAscii = [](QStringView run) {
        if (!run.front().isDigit() || run.front().unicode() < 0x80)
            return run;
        static const QChar zero(u'0');
        return QStringView(&zero, 1);
    };
    return asAscii(a).compare(asAscii(b), Qt::CaseInsensitive);
}

} // namespace

int naturalCompare(const QString &a, const QString &b)
{
    if (&a == &b)
        return 0;
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() ? (b.isEmpty() ? 0 : -1) : 1;

    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype ei = runEnd(a, i);
        const qsizetype ej = runEnd(b, j);
        const QStringView ra = QStringView(a).mid(i, ei - i);
        const QStringView rb = QStringView(b).mid(j, ej - j);
        const bool da = ra.front().isDigit();
        const bool db = rb.front().isDigit();
        int result;
        if (da && db)
            result = compareDigitRuns(ra, rb);
        else if (da || db)
            result = compareMixedRuns(ra, rb);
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
