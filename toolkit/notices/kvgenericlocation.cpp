/*
 * A location made of a fixed text and path, given at construction. clone copies both, and equality
 * uses the base rule of equal display text and equal path.
 */
#include "toolkit/notices/kvgenericlocation.h"

namespace velden::config_toolkit {

KvGenericLocation::KvGenericLocation(const QString &text, const QStringList &path)
    : m_text(text)
    , m_path(path)
{
}

KvGenericLocation::~KvGenericLocation() = default;

QString KvGenericLocation::displayName() const
{
    return m_text;
}

QStringList KvGenericLocation::path() const
{
    return m_path;
}

std::unique_ptr<KvLocation> KvGenericLocation::clone() const
{
    return std::make_unique<KvGenericLocation>(m_text, m_path);
}

bool KvGenericLocation::isEqual(const KvLocation &other) const
{
    return KvLocation::isEqual(other);
}

} // namespace velden::config_toolkit
