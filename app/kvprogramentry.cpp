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
#include <memory>
#include <optional>

namespace velden::config_toolkit {

using tessaly::zel::shared_toolkit::Log;

namespace {

int runApplication(KvApplication &app, const KvStartupHooks &hooks)
{
    const KvVersion version = readToolVersion(QCoreApplication::applicationDirPath());
    const QString revised = reviseYear();
    const QString starting = startingYear();
    ensureToolkitResources();
    const QIcon icon(QStringLiteral(":/images/config"));
    setApplicationIdentity(pinwrightTitle(), version, icon, starting, revised);

    const std::unique_ptr<KvCommandLineOptions> options = makePinwrightOptions(QDir::current());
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
    KvConfiguratorMainWindow window(&manager, nullptr);
    window.setLogFiles(Log::instance()->fileName());
    window.initFromCommandLine(&app, *options, false);
    window.show();
    if (hooks.windowShown)
        hooks.windowShown(window);
    return QApplication::exec();
}

/// Whether the arguments may ask for the help or version text, after which the parser ends
/// the process: no thread may run then. Errs towards yes: a response file, "--" options of
/// those names, or a short option group holding h, v or ?.
bool mayEndWithHelpOrVersion(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            return false;
        if (argument.startsWith(QLatin1Char('@')) || argument == QLatin1String("--help")
            || argument == QLatin1String("--help-all") || argument == QLatin1String("--version"))
            return true;
        if (argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1String("--"))
            && (argument.contains(QLatin1Char('h')) || argument.contains(QLatin1Char('v'))
                || argument.contains(QLatin1Char('?'))))
            return true;
    }
    return false;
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
    // The git library's start (certificates read through OpenSSL) runs beside the rest of the
    // start-up; the job managers' own initialisation later finds it done.
    const tessaly::zel::zelqueryapi::GitLibraryWarmUp gitWarmUp;
    // So does the XML library's (its static tables), which the design's schemas need later.
    const tessaly::zel::shared_toolkit::xml_utils::XercesWarmUp xmlWarmUp;
    Log::init(argc, argv, true);
    try {
        KvApplication app(argc, argv, true);
        // The font database, which the window's first text needs, fills beside the rest of the
        // start-up; not when the arguments may end the process with a help or version text.
        std::optional<KvFontDatabaseWarmUp> fontWarmUp;
        if (!mayEndWithHelpOrVersion(QCoreApplication::arguments()))
            fontWarmUp.emplace();
        try {
            if (hooks.applicationCreated)
                hooks.applicationCreated(app);
            return runApplication(app, hooks);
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
