#pragma once

// The self-signed certificate of the tests' local HTTPS server, and a scope in which it is
// trusted.

#include <QSslConfiguration>
#include <QString>

namespace querytest {

inline const QString kTestCertificate = QStringLiteral(KV_FIXTURES_DIR "/tls/localhost-selfsigned.crt");
inline const QString kTestKey = QStringLiteral(KV_FIXTURES_DIR "/tls/localhost-selfsigned.key");

/// Trusts the test certificate in the default TLS configuration for the life of the object,
/// then puts the previous configuration back.
class TrustedTestCertificate
{
public:
    TrustedTestCertificate() : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_saved;
        trusting.addCaCertificates(kTestCertificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    TrustedTestCertificate(const TrustedTestCertificate &) = delete;
    TrustedTestCertificate &operator=(const TrustedTestCertificate &) = delete;
    ~TrustedTestCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }

private:
    QSslConfiguration m_saved;
};

} // namespace querytest
