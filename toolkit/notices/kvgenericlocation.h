#pragma once

#include "toolkit/notices/kvlocation.h"

namespace velden::config_toolkit {

/// A location given by a text and a path, for notices that point at no resource
/// (a configuration file, for one).
class KvGenericLocation : public KvLocation
{
public:
    KvGenericLocation(const QString &text, const QStringList &path);
    ~KvGenericLocation() override;

    /// The text.
    QString displayName() const override;
    QStringList path() const override;
    std::unique_ptr<KvLocation> clone() const override;
    /// Equal texts and equal paths.
    bool isEqual(const KvLocation &other) const override;

private:
    QString m_text;
    QStringList m_path;
};

} // namespace velden::config_toolkit
