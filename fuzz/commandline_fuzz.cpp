// Arbitrary argument lists through the lenient parse-and-rebuild step of the
// command-line record: the rebuilt list must always parse, keep no "@" argument
// and equal the input (without "@" arguments) whenever nothing was reported.

#include "toolkit/windows/kvcommandlineoptions.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using velden::config_toolkit::KvCommandLineOptions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One argument per NUL-separated piece, after the program path.
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList arguments{QStringLiteral("prog")};
    arguments += input.split(QChar(0));
    if (arguments.size() > 64)
        return 0;

    KvCommandLineOptions options(QStringLiteral("fuzz"), true, QDir(QStringLiteral("/base")));
    options.addSetDeviceOption();
    QString errors;
    const QStringList rebuilt = options.lenientArguments(arguments, &errors);

    QStringList withoutAt;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('@')))
            withoutAt << argument;
    }
    if (errors.isEmpty() && rebuilt != withoutAt)
        std::abort();
    if (!rebuilt.isEmpty() && rebuilt.first() != QStringLiteral("prog"))
        std::abort();

    KvCommandLineOptions again(QStringLiteral("fuzz"), true, QDir(QStringLiteral("/base")));
    again.addSetDeviceOption();
    if (!again.parse(rebuilt))
        std::abort();
    (void)again.designFile();
    (void)again.mpnCheckRequest();
    (void)again.pathListValue(again.libraryOptionName);
    return 0;
}
