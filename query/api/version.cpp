/*
 * Parses, checks, orders, prints and hashes dotted version numbers of one to four parts. Both
 * value constructors end in validate, which throws through invalidVersion, and parse wraps the
 * text constructor to turn that exception into an entry of an error list. Absent parts are held as
 * -1; compare and qHash both read them as 0, so versions that compare equal hash alike.
 */
#include "query/api/version.h"

#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

[[noreturn]] void invalidVersion()
{
    throw std::runtime_error("Invalid version");
}

// A base-10 part; anything else (empty, sign, beyond 64 bits) is -1.
qint64 toPart(QStringView part)
{
    bool ok = false;
    const qint64 value = part.toLongLong(&ok, 10);
    // Negative results are mapped to -1 as well, so a part that fails to read and a negative one
    // are both caught by validate.
    return ok && value >= 0 ? value : -1;
}

} // namespace

Version::Version(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        validate(0);
    const QList<QStringView> parts = trimmed.split(QLatin1Char('.'));
    switch (parts.size()) {
    case 1:
        m_major = toPart(parts[0]);
        m_minor = 0;
        // Validates two parts because minor was just set to 0: " 3 " becomes 3.0.
        validate(2);
        break;
    case 2:
    case 3:
    case 4: {
        qint64 *fields[] = {&m_major, &m_minor, &m_patch, &m_build};
        for (int i = 0; i < parts.size(); ++i)
            *fields[i] = toPart(parts[i]);
        // A failed part is -1 inside the counted range and so throws: "1..2" has an empty middle
        // part.
        validate(int(parts.size()));
        break;
    }
    default:
        // More than four parts puts the count out of range, so this throws.
        validate(int(parts.size()));
    }
}

Version::Version(qint64 major, qint64 minor, qint64 patch, qint64 build)
    : m_major(major), m_minor(minor), m_patch(patch), m_build(build)
{
    validate();
}

void Version::validate(int count) const
{
    if (count < 1 || count > 4)
        invalidVersion();
    const qint64 parts[] = {m_major, m_minor, m_patch, m_build};
    for (int i = 0; i < 4; ++i) {
        // Example: count 2 with parts 1, 2, -1, -1 passes; parts 1, -1, 3, -1 are counted as 2 by
        // validate() and fail on minor.
        if (i < count ? parts[i] < 0 : parts[i] != -1)
            invalidVersion();
    }
}

void Version::validate() const
{
    int count = 0;
    for (qint64 part : {m_major, m_minor, m_patch, m_build})
        count += part != -1 ? 1 : 0;
    validate(count);
}

Version Version::parse(const QString &text, QueryAPIErrorList &errors, const QString &format,
                       const QStringList &arguments, int severity)
{
    try {
        return Version(QStringView(text));
    } catch (const std::exception &error) {
        QString message = format;
        // Each arg fills the lowest remaining marker, so %1 gets the text, %2 the exception's
        // reason and %3 onward the extra arguments.
        for (const QString &value : QStringList{text, QString::fromUtf8(error.what())} + arguments)
            message = message.arg(value);
        errors.add(QueryAPIError(severity, message));
    }
    return Version();
}

int Version::compare(const Version &other) const
{
    const qint64 mine[] = {m_major, m_minor, m_patch, m_build};
    const qint64 theirs[] = {other.m_major, other.m_minor, other.m_patch, other.m_build};
    for (int i = 0; i < 4; ++i) {
        const qint64 a = mine[i] < 0 ? 0 : mine[i];
        const qint64 b = theirs[i] < 0 ? 0 : theirs[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

QString Version::toString(bool full) const
{
    if (m_major < 0)
        return {};
    QString text = QString::number(m_major);
    if (m_minor < 0)
        return text;
    text += QLatin1Char('.') + QString::number(m_minor);
    if (full && m_patch >= 0) {
        text += QLatin1Char('.') + QString::number(m_patch);
        if (m_build >= 0)
            text += QLatin1Char('.') + QString::number(m_build);
    }
    return text;
}

size_t qHash(const Version &version, size_t seed)
{
    auto part = [](qint64 value) { return value < 0 ? quint64(0) : quint64(value); };
    const quint64 key = (part(version.major()) << 24) + (part(version.minor()) << 16)
                        + (part(version.patch()) << 8) + part(version.build());
    quint64 x = key ^ quint64(seed);
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    return size_t(x);
}

} // namespace tessaly::zel::zelqueryapi
