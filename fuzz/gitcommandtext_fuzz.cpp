// Arbitrary argument lists through the quoting of git job command lines: bash, given the
// command text, must pass every argument back byte for byte, and safe words stay unquoted.

#include "query/core/content/gitcommandtext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The words bash gives printf for the text, each ended by a NUL.
QByteArray throughBash(const QByteArray &text)
{
    int pipeEnds[2];
    check(::pipe(pipeEnds) == 0);
    const pid_t child = ::fork();
    check(child >= 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        const QByteArray script = "printf '%s\\0' " + text;
        ::execl("/bin/bash", "bash", "--noprofile", "--norc", "-c", script.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0)
            continue;
        output.append(buffer, n);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return output;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // One argument per NUL-separated piece; bash cannot pass a NUL anyway.
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList arguments = input.split(QChar(0));
    if (arguments.size() > 32)
        return 0;

    const QStringList quoted = quoteArguments(arguments);
    check(quoted.size() == arguments.size());
    QByteArray expected;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool quotedHere = quoted.at(i).startsWith(QLatin1Char('"'));
        check(quotedHere || quoted.at(i) == argument);
        check(!argument.isEmpty() || quotedHere);
        expected += argument.toUtf8() + '\0';
    }
    check(commandText(arguments) == quoted.join(QLatin1Char(' ')));
    check(throughBash(commandText(arguments).toUtf8()) == expected);

    // The shown text is quoted the same way and drops no argument.
    check(throughBash(displayCommandText(arguments).toUtf8()).count('\0') == arguments.size());
    return 0;
}
