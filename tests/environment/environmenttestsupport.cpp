/*
 * Keeps the state behind LocalLog and EnvFixture. LocalLog installs a process-wide Qt message
 * handler that appends "LOCAL" category messages to whichever log is currently alive. EnvFixture
 * turns its argument list into a C-style argv and builds a KvZelEnv through its fake factory.
 */
#include "tests/environment/environmenttestsupport.h"

namespace envtest {

namespace {

// The single log that handler writes to; a second LocalLog replaces the first, and destroying
// either sets this back to null.
LocalLog *&currentLog()
{
    static LocalLog *log = nullptr;
    return log;
}

} // namespace

LocalLog::LocalLog()
{
    currentLog() = this;
    // Enables debug output for "LOCAL" so debug messages reach the handler too.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true"));
    m_previous = qInstallMessageHandler(&LocalLog::handler);
}

LocalLog::~LocalLog()
{
    qInstallMessageHandler(m_previous);
    // Clears the filter rules again rather than restoring earlier ones.
    QLoggingCategory::setFilterRules(QString());
    currentLog() = nullptr;
}

QStringList LocalLog::texts() const
{
    QStringList result;
    for (const Line &line : m_lines)
        result.append(line.text);
    return result;
}

int LocalLog::count(QtMsgType type) const
{
    int n = 0;
    for (const Line &line : m_lines)
        n += line.type == type ? 1 : 0;
    return n;
}

void LocalLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LocalLog *log = currentLog();
    // Messages without a category or of another category are not recorded, and are not passed to
    // the previous handler either.
    if (!log || !context.category || qstrcmp(context.category, "LOCAL") != 0)
        return;
    log->m_lines.append({type, message});
    // Stores the variable's value at write time, one entry for each recorded line, so
    // fatalWarningsSeen lines up with lines().
    log->m_fatalWarnings.append(qgetenv("QT_FATAL_WARNINGS"));
}

EnvFixture::EnvFixture(bool withQueryEnv)
{
    // Without this, next stays empty, so the factory's create fails and records an error instead
    // of returning an environment.
    if (withQueryEnv)
        factory.next = [] { return new FakeOrvaneEnv; };
    // The pointers point into argv's byte arrays, so argv must not change while the environment
    // lives.
    for (QByteArray &a : argv)
        m_argv.push_back(a.data());
    // factory.make() captures the address of this fixture's factory member, so the fixture must
    // stay in place for the environment's whole life.
    m_holder.setZelEnv(std::make_unique<KvZelEnv>(int(m_argv.size()), m_argv.data(), true, factory.make()));
}

EnvFixture::~EnvFixture() = default;

} // namespace envtest
