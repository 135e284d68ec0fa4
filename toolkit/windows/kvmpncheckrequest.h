#pragma once

#include <QString>
#include <QStringList>

namespace velden::config_toolkit {

/// The device checks asked for on the command line.
class KvMpnCheckRequest
{
public:
    KvMpnCheckRequest() = default;
    KvMpnCheckRequest(QString mcuMpn, QStringList coprocessorMpns, QStringList mpnList);

    const QString &mcuMpn() const { return m_mcuMpn; }
    const QStringList &coprocessorMpns() const { return m_coprocessorMpns; }
    const QStringList &mpnList() const { return m_mpnList; }

    /// The MPN list when it is not empty; otherwise the MCU (when given) and the coprocessors.
    QStringList allMpns() const;

private:
    QString m_mcuMpn;
    QStringList m_coprocessorMpns;
    QStringList m_mpnList;
};

} // namespace velden::config_toolkit
