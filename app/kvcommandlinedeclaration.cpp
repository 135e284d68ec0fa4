/*
 * Declares the program's command line on a KvCommandLineOptions object and reports the one option
 * that is accepted but ignored. makePinwrightOptions only adds declarations and returns them
 * unprocessed; the caller parses them, and only then can noteIgnoredAppDir inspect the result.
 */
#include "app/kvcommandlinedeclaration.h"

#include "toolkit/core/logcategories.h"
#include "toolkit/windows/kvcommandlineoptions.h"

#include <QCoreApplication>
#include <QDir>

namespace velden::config_toolkit {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvApplication", text);
}

} // namespace

std::unique_ptr<KvCommandLineOptions> makePinwrightOptions(const QDir &baseDirectory)
{
    // tr here is the local helper, so every text of this declaration is translated in the
    // KvApplication context rather than in a class context.
    auto options = std::make_unique<KvCommandLineOptions>(
        tr("Provides graphical configuration of hardware peripherals."), false, baseDirectory);
    options->addHelpOption();
    options->addVersionOption();
    options->addDesignFileArgument(true);
    options->addAppDirOption();
    options->addLibraryOption(QString(), false);
    options->addCheckOptions(
        tr("Checks the MPN list against the contents of the design file. [comma separated list]"),
        tr("Checks the combined device and additional devices against the contents of the design file."),
        tr("Checks the combined device and additional devices against the contents of the design file. "
           "[comma separated list]"));
    options->addSetDeviceOption();
    return options;
}

void noteIgnoredAppDir(const KvCommandLineOptions &options)
{
    // Only a non-empty path list leads to the log line; an option given without paths stays
    // silent.
    if (!options.pathListValue(options.appDirOptionName).isEmpty()) {
        qCInfo(lcLocal) << "The app-dir command line argument has been provided that is no longer supported. "
                           "It will be ignored.";
    }
}

} // namespace velden::config_toolkit
