/*
 * Builds KvServerOptions from the command-line arguments and the environment, stopping at the
 * first problem and giving its reason. Arguments are read as flag/value pairs into three optional
 * slots and checked afterwards. The design is required and made absolute. Part numbers and library
 * paths are split on commas and validated. The fault plan and the millisecond knobs come from
 * environment variables.
 */
#include "backend/kvserveroptions.h"

#include "backend/kvtextcheck.h"

#include <QFileInfo>

namespace velden::config_hw::server {

namespace {

// Pieces are split on commas and empty ones are dropped, so "a,,b," gives {"a","b"} and an empty
// text gives no entries.
std::vector<std::string> splitList(const QString &text)
{
    std::vector<std::string> parts;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        parts.push_back(part.toStdString());
    return parts;
}

} // namespace

std::optional<KvServerOptions> KvServerOptions::parse(const QStringList &arguments,
                                                      const QProcessEnvironment &environment, QString *error)
{
    KvServerOptions options;
    // Every refusal goes through here; error may be null, and then only the empty result reports
    // the failure.
    auto refuse = [&](const QString &why) -> std::optional<KvServerOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    std::optional<QString> config;
    std::optional<QString> create;
    std::optional<QString> library;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Each flag points target at its own slot, so the duplicate and missing-value checks below
        // serve all three.
        std::optional<QString> *target = nullptr;
        if (arg == QLatin1String("--config"))
            target = &config;
        else if (arg == QLatin1String("--create"))
            target = &create;
        else if (arg == QLatin1String("--library"))
            target = &library;
        else
            return refuse(QStringLiteral("unknown argument \"%1\"").arg(arg));
        if (*target)
            return refuse(QStringLiteral("%1 is given twice").arg(arg));
        // A flag in last place has no value; for {"--config"} the size is 1 and i + 1 == 1, so it
        // is refused.
        if (i + 1 >= arguments.size())
            return refuse(QStringLiteral("%1 needs a value").arg(arg));
        *target = arguments.at(++i);
    }
    // An explicit empty value, as in "--config ''", is refused the same way as an absent flag.
    if (!config || config->isEmpty())
        return refuse(QStringLiteral("--config <design> is required"));
    options.designPath = QFileInfo(*config).absoluteFilePath();

    if (create) {
        options.create = true;
        options.mpns = splitList(*create);
        // "--create ,," splits into nothing and is refused here even though the flag was given.
        if (options.mpns.empty())
            return refuse(QStringLiteral("--create needs at least one part number"));
        for (const std::string &mpn : options.mpns) {
            if (!isPartNumber(mpn))
                return refuse(QStringLiteral("\"%1\" is not a valid part number").arg(QString::fromStdString(mpn)));
        }
    }

    // A given --library replaces the environment variable entirely, even when its value splits
    // into no paths.
    options.libraries = splitList(library ? *library : environment.value(QStringLiteral("ZEL_DEVICE_LIBRARY_PATHS")));
    for (const std::string &path : options.libraries) {
        // ';' separates the entries in the lock file, so it cannot be part of one.
        if (!checkText(path).empty() || path.find(';') != std::string::npos)
            return refuse(QStringLiteral("the library path \"%1\" cannot be published").arg(QString::fromStdString(path)));
    }

    // Parsing counts as successful only while faultError stays empty.
    std::string faultError;
    options.faults = KvFaultPlan::parse(environment.value(QStringLiteral("TARNHOLD_STANDIN_FAULTS")).toStdString(),
                                        &faultError);
    if (!faultError.empty())
        return refuse(QString::fromStdString(faultError));

    // A knob in milliseconds: true when it is absent or valid.
    auto milliseconds = [&](const QString &name, int *value) {
        const QString text = environment.value(name);
        if (text.isEmpty())
            return true;
        bool ok = false;
        // toInt reports non-numbers through ok, so "250" gives 250, "1.5" and "abc" are refused,
        // "-1" is refused by the sign check and "0" is accepted.
        const int ms = text.toInt(&ok);
        if (!ok || ms < 0)
            return false;
        *value = ms;
        return true;
    };
    // -1 means "not set", because the lambda leaves the value untouched when the variable is
    // absent.
    int idle = -1;
    if (!milliseconds(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), &idle))
        return refuse(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS must be a number of milliseconds"));
    // One knob sets both waits; for example, TARNHOLD_STANDIN_IDLE_MS=300 makes the server wait
    // 300 ms for the first client as well as between clients. Without the knob they stay at 5000
    // and 60000.
    if (idle >= 0) {
        options.idleMs = idle;
        options.firstClientMs = idle;
    }
    // The option is passed directly, so an absent variable keeps the 60000 default.
    if (!milliseconds(QStringLiteral("TARNHOLD_STANDIN_RECEIVE_TIMEOUT_MS"), &options.receiveTimeoutMs))
        return refuse(QStringLiteral("TARNHOLD_STANDIN_RECEIVE_TIMEOUT_MS must be a number of milliseconds"));
    // Not validated here; an unset variable gives an empty path.
    options.logPath = environment.value(QStringLiteral("TARNHOLD_STANDIN_LOG"));
    return options;
}

} // namespace velden::config_hw::server
