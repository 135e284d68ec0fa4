#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace velden::config_hw::rpcapi {
class ParamCustomInfo;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// The external tool that a custom-tool parameter offers to launch: its path and arguments
/// exactly as the back end gives them.
class ZelCustomToolView
{
public:
    explicit ZelCustomToolView(const velden::config_hw::rpcapi::ParamCustomInfo &info);
    ZelCustomToolView(const QString &path, const QStringList &cmdArgs);

    QString path() const { return m_path; }
    QStringList cmdArgs() const { return m_cmdArgs; }

    bool operator==(const ZelCustomToolView &other) const;
    bool operator!=(const ZelCustomToolView &other) const { return !(*this == other); }

private:
    QString m_path;
    QStringList m_cmdArgs;
};

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::ZelCustomToolView)
