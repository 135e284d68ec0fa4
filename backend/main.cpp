/*
 * Collects the arguments after the program name and parses them with the process environment into
 * server options, then runs the server. It returns 2 with a message on stderr for bad options, 1
 * for an escaping std::exception, and otherwise the server's own exit code.
 */
#include "backend/kvserver.h"
#include "backend/kvserveroptions.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    using velden::config_hw::server::KvServer;
    using velden::config_hw::server::KvServerOptions;

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    auto options = KvServerOptions::parse(arguments, QProcessEnvironment::systemEnvironment(), &error);
    if (!options) {
        std::fprintf(stderr, "tarnhold-server: %s\n", qPrintable(error));
        return 2;
    }
    try {
        return KvServer(std::move(*options)).run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarnhold-server: %s\n", e.what());
        return 1;
    }
}
