// The "get_app_info" output is whatever the application's makefiles print: every line yields
// at most one variable, whose name is a run of letters, digits and '_' and whose value is
// trimmed and holds no line break.
#include "query/core/projects/appenvironment.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const MakeVariables variables = parseMakeOutput(lines);
    if (variables.size() > lines.size())
        std::abort();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (it.key().isEmpty())
            std::abort();
        for (const QChar c : it.key()) {
            if (!(c.isDigit() || c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter())))
                std::abort();
        }
        if (it.value() != it.value().trimmed() || it.value().contains(QLatin1Char('\n')))
            std::abort();
    }
    isMakeOverrideSet(variables);
    isApplicationVariables(variables);
    hasBlankTargetDevice(variables);
    return 0;
}
