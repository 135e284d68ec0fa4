#include "app/kvprogramentry.h"

#include "app/kvapplication.h"
#include "app/kvapplicationidentity.h"
#include "app/kvcommandlinedeclaration.h"
#include "app/kvconfiguratormainwindow.h"
#include "app/kvfontdatabasewarmup.h"
#include "app/kvsettingsmenuadapter.h"
#include "panels/kvpanelregistration.h"
#include "query/core/content/gitoperations.h"
#include "shared/log.h"
#include "shared/xercessaxreader.h"
#include "shared/widgets/zelenvwrappers.h"
#include "toolkit/bsp/kvbspregistration.h"
#include "toolkit/codegen/kvcodewriterregistration.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/memory/zelmemorymodelmaker.h"
#include "toolkit/windows/kvcommandlineoptions.h"
#include "toolkit/core/kvplainmessagebox.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QUndoStack>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velden::config_toolkit {

using tessaly::zel::shared_toolkit::Log;

namespace {

using tessaly::zel::shared_toolkit::xml_utils::XercesWarmUp;
using tessaly::zel::zelqueryapi::GitLibraryWarmUp;

/// The libraries' starts that run beside the whole start-up: the git library's (certificates
/// read through OpenSSL; the job managers' own initialisation later finds it done) and the XML
/// library's (its static tables, which the design's schemas need later). Nothing may end the
/// process while one of these or the font database's runs: the exit handlers would tear down
/// what the thread still fills.
class LibraryWarmUps
{
public:
    /// Returns once both starts have ended; the libraries stay ready.
    void wait() const
    {
        m_git.wait();
        m_xml.wait();
    }

private:
    const GitLibraryWarmUp m_git;
    const XercesWarmUp m_xml;
};

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

/// Whether nothing names a place to show a window: no platform chosen (QT_QPA_PLATFORM or a
/// platform argument) and no display (DISPLAY, WAYLAND_DISPLAY or a display argument). The
/// default platform cannot start then.
bool withoutDisplay(const QStringList &arguments)
{
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return false;
    }
    for (const QString &argument : arguments) {
        for (const char *option : {"-platform", "--platform", "-display", "--display"}) {
            if (argument == QLatin1String(option))
                return false;
        }
    }
    return true;
}

/// Whether the command line is answered without the window's application object: help and
/// version always, a line that does not parse when there is no display to report it on.
bool answeredWithoutDisplay(KvCommandLineOptions::Outcome outcome, const QStringList &arguments)
{
    switch (outcome) {
    case KvCommandLineOptions::Outcome::Starts:
        return false;
    case KvCommandLineOptions::Outcome::StartsAfterReport:
        return withoutDisplay(arguments);
    case KvCommandLineOptions::Outcome::EndsWithText:
    case KvCommandLineOptions::Outcome::EndsWithError:
        return true;
    }
    return true;
}

/// Answers the command line on an application object of the platform that needs no display,
/// with the texts of the program's own processing: the parser prints the help or version and
/// ends the process, or the bad line is reported on standard error only and the exit code is 1.
/// Nothing runs beside it. Empty when the line, once the application object has taken Qt's own
/// options out, starts the program after all.
std::optional<int> answerWithoutDisplay(int argc, char **argv)
{
    char platformOption[] = "-platform";
    char platformName[] = "minimal";
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(platformOption);
    arguments.push_back(platformName);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    const QApplication app(count, arguments.data());

    setApplicationIdentity(pinwrightTitle(), readToolVersion(QCoreApplication::applicationDirPath()), QIcon(),
                           startingYear(), reviseYear());
    const std::unique_ptr<KvCommandLineOptions> options = makePinwrightOptions(QDir::current());
    const QStringList seen = QCoreApplication::arguments();
    if (!answeredWithoutDisplay(options->outcomeOf(seen, true), argumentList(argc, argv)))
        return std::nullopt;
    options->setReportShownInBox(false);
    options->processArguments(app, true);
    return 1;
}

int runApplication(KvApplication &app, const std::function<void()> &waitForWarmUps, const KvStartupHooks &hooks)
{
    const KvVersion version = readToolVersion(QCoreApplication::applicationDirPath());
    const QString revised = reviseYear();
    const QString starting = startingYear();
    ensureToolkitResources();
    const QIcon icon(QStringLiteral(":/images/config"));
    setApplicationIdentity(pinwrightTitle(), version, icon, starting, revised);

    const std::unique_ptr<KvCommandLineOptions> options = makePinwrightOptions(QDir::current());
    // A line that ends the process was answered before the warm-ups started, unless the
    // application object's taking out of Qt's own options made it one.
    const KvCommandLineOptions::Outcome outcome = options->outcomeOf(QCoreApplication::arguments(), true);
    if (outcome == KvCommandLineOptions::Outcome::EndsWithText
        || outcome == KvCommandLineOptions::Outcome::EndsWithError)
        waitForWarmUps();
    options->processArguments(app, true);
    noteIgnoredAppDir(*options);

    // A response file or settings file that does not read leaves no query environment: the
    // program would run on and blame the libraries. Its own cause ends the start instead.
    if (const KvZelEnv *env = app.zelEnv(); env && env->queryEnvFailure.isError()) {
        const QString cause = env->queryEnvFailure.message().trimmed();
        qCCritical(lcLocal).noquote() << cause;
        config_toolkit::showPlainMessage(nullptr, QMessageBox::Critical, cause);
        return 1;
    }

    devicedb::registerDeviceDatabase();
    memory::registerMemoryModelMaker();
    base_configurator::registerPanelMakers();
    codegen::registerCodeWriter();
    registerBspDataModelMaker();
    registerSettingsMenuManagerMaker();
    tessaly::zel::shared_toolkit::installZelEnvWrappers();

    auto *undoStack = new QUndoStack;
    auto *prompts = new KvDesignFileUserPrompts;
    KvDesignFileManager manager(options->mpnCheckRequest(), prompts, undoStack, nullptr, false);
    // The back end of the command line's design starts while the window is built and shown;
    // the window's open joins it.
    manager.startServerAhead(options->designFile());
    KvConfiguratorMainWindow window(&manager, nullptr);
    window.setLogFiles(Log::instance()->fileName());
    window.initFromCommandLine(&app, *options, false);
    window.show();
    if (hooks.windowShown)
        hooks.windowShown(window);
    // A fatal failure inside the loop ends the process at once.
    waitForWarmUps();
    return QApplication::exec();
}

} // namespace

void reportUnexpectedFailure(const QString &what)
{
    const QString text = QStringLiteral("Unexpected failure. ") + what;
    qCCritical(lcLocal).noquote() << text;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    config_toolkit::showPlainMessage(nullptr, QMessageBox::Critical, text);
}

int runPinwright(int &argc, char **argv, const KvStartupHooks &hooks)
{
    // Help, version and a line that cannot start are decided before anything runs beside the
    // start-up, and answered without a display.
    const QStringList arguments = argumentList(argc, argv);
    const bool answer =
        answeredWithoutDisplay(makePinwrightOptions(QDir::current())->outcomeOf(arguments, true), arguments);
    std::optional<LibraryWarmUps> warmUps;
    if (!answer)
        warmUps.emplace();
    Log::init(argc, argv, true);
    try {
        if (answer) {
            if (const std::optional<int> code = answerWithoutDisplay(argc, argv))
                return *code;
            warmUps.emplace();
        }
        KvApplication app(argc, argv, true);
        // The font database, which the window's first text needs, fills beside the rest of the
        // start-up; it ends before the application object.
        const KvFontDatabaseWarmUp fontWarmUp;
        const auto waitForWarmUps = [&warmUps, &fontWarmUp] {
            warmUps->wait();
            fontWarmUp.wait();
        };
        try {
            if (hooks.applicationCreated)
                hooks.applicationCreated(app);
            return runApplication(app, waitForWarmUps, hooks);
        } catch (const std::exception &error) {
            // The objects of the run are gone; the application object still shows the box.
            reportUnexpectedFailure(QString::fromUtf8(error.what()));
            return 1;
        }
    } catch (const std::exception &error) {
        reportUnexpectedFailure(QString::fromUtf8(error.what()));
        return 1;
    }
}

} // namespace velden::config_toolkit
