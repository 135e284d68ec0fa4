#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <utility>

namespace velden::config_toolkit {

/// An id text tagged with the class it identifies, so that ids of different kinds
/// do not mix.
template <typename Tag>
class ZelTypeSafeId
{
public:
    ZelTypeSafeId() = default;
    explicit ZelTypeSafeId(QString text) : m_text(std::move(text)) {}

    const QString &text() const { return m_text; }
    operator const QString &() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    friend bool operator==(const ZelTypeSafeId &a, const ZelTypeSafeId &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const ZelTypeSafeId &a, const ZelTypeSafeId &b) { return a.m_text != b.m_text; }
    friend bool operator<(const ZelTypeSafeId &a, const ZelTypeSafeId &b) { return a.m_text < b.m_text; }
    friend size_t qHash(const ZelTypeSafeId &id, size_t seed = 0) noexcept { return qHash(id.m_text, seed); }

private:
    QString m_text;
};

} // namespace velden::config_toolkit
