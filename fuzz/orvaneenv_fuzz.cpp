// The environment facade reads its start-up arguments from the command line and from
// response files: any argument list and any response-file bodies must build a facade or fail
// as the factory's one FATAL entry, never crash or throw.
//
// Input: pieces separated by NUL bytes. The first three are the bodies of "r0", "r1" and "r2"
// in a scratch folder; the rest are the arguments, "$" standing for the scratch folder. An
// "@file" argument is kept inside the scratch folder (a device file there would block).
// The settings store does not watch its folder: the watcher's close alone would cost more than
// everything else an input does; the settings file is read the same.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/iorvaneenv.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/orvaneenvfactory.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    const QDir scratch(kvfuzz::scratchFolder().path());
    qputenv("TEST_SETTINGS_FILE", QFile::encodeName(scratch.filePath(QStringLiteral("settings.json"))));
    qunsetenv("ZEL_QUERY_API_LOG_FILE");
    qunsetenv("KV_TOOLS_PATHS");
    QFile library(scratch.filePath(QStringLiteral("devicesupport.xml")));
    if (!library.open(QIODevice::WriteOnly) || library.write("<library/>") < 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray folder = QFile::encodeName(kvfuzz::scratchFolder().path());
    const QByteArrayList pieces = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    for (qsizetype i = 0; i < 3; ++i) {
        const QByteArray body = i < pieces.size() ? pieces.at(i) : QByteArray();
        kvfuzz::writeScratchFile(QStringLiteral("r%1").arg(i), reinterpret_cast<const std::uint8_t *>(body.constData()),
                                 std::size_t(body.size()));
    }
    std::vector<QByteArray> arguments{QByteArray("prog")};
    for (qsizetype i = 3; i < pieces.size() && arguments.size() < 64; ++i) {
        QByteArray argument = pieces.at(i);
        argument.replace('$', folder);
        if (argument.startsWith('@') && !argument.contains('=') && !argument.startsWith("@" + folder))
            argument = "@" + folder + "/" + argument.mid(1).replace('/', '_');
        arguments.push_back(argument);
    }
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());

    qunsetenv("ZEL_DEVICE_LIBRARY_PATHS");
    QueryAPIErrorList errors;
    IOrvaneEnv *env = createOrvaneEnv(0, int(argv.size()), argv.data(), errors, SettingsWatch::Off);
    if (env) {
        if (!errors.isEmpty())
            std::abort(); // a made facade reports nothing through the factory
        env->errors();
        env->hasDevicePathOverrides();
        env->operatingMode();
        destroyOrvaneEnv(env);
    } else if (errors.size() != 1 || errors.first().severity() != 5) {
        std::abort(); // a failure is exactly one FATAL entry
    }
    return 0;
}
