#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace kvtest {

/// Sets (or, with a null value, removes) an environment variable for the life of the object,
/// then puts the previous state back.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const char *value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ScopedEnv(const char *name, const QByteArray &value) : ScopedEnv(name, value.constData()) {}
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name.constData(), *m_old);
        else
            qunsetenv(m_name.constData());
    }

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

} // namespace kvtest
