// Tool templates and the values callers hand in are text of anyone's making: both forms of
// the pseudo-variable evaluator take arbitrary templates and predefined values in a fake
// project, never crash or hang, and report at most one message per call.
//
// Input: one byte of context bits, then the template, then "NAME=VALUE" lines.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/tool.h"
#include "query/core/macroevaluator.h"
#include "tests/query/macrofakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

// Fake environment, project and app built once and shared by every run; each input only flips the
// fields selected by its first byte.
struct World
{
    querytest::FakeEnv env;
    std::shared_ptr<querytest::FakeProject> project = std::make_shared<querytest::FakeProject>();
    std::shared_ptr<querytest::FakeApp> app = std::make_shared<querytest::FakeApp>();
    std::shared_ptr<BspInstance> bsp;
    std::shared_ptr<const Tool> tool;
    QString responseFolder;
};

World &world()
{
    // Creates the project, tool and library files and folders under the scratch folder. It also
    // points XDG_RUNTIME_DIR at an owner-only folder there, and records the subfolder whose files
    // the entry point clears. The World is never deleted and lasts for the whole process.
    static World *w = [] {
        auto *world = new World;
        const QDir scratch(kvfuzz::scratchFolder().path());
        const QString projectDir = scratch.filePath(QStringLiteral("app/proj"));
        const QString toolDir = scratch.filePath(QStringLiteral("tools/mytool"));
        for (const QString &file : {projectDir + "/src/main.c", projectDir + "/src/util.c",
                                    projectDir + "/cfg/board.cfgx", projectDir + "/cfg/top.modus",
                                    projectDir + "/TARGET_X/bsp.mk", toolDir + "/bin/prog"}) {
            if (!querytest::writeFile(file))
                std::abort();
        }
        QDir().mkpath(scratch.filePath(QStringLiteral("libs/one")));
        QDir().mkpath(scratch.filePath(QStringLiteral("db")));

        const QString runtime = scratch.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // Owner read, write and execute only, so the runtime folder gets owner-only access.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        world->responseFolder = runtime + QStringLiteral("/tarnhold");

        world->bsp = std::make_shared<querytest::FakeBsp>(projectDir + QStringLiteral("/TARGET_X"));
        querytest::FakeProject &project = *world->project;
        project.path = projectDir;
        project.extraDevices = {QStringLiteral("A"), QStringLiteral("B")};
        project.mpns = {QStringLiteral("M1")};
        project.libraries = {scratch.filePath(QStringLiteral("libs/one"))};
        project.deviceDb = scratch.filePath(QStringLiteral("db"));
        auto variables = std::make_shared<AppProjectDataSet>();
        variables->setVariable(QStringLiteral("ZEL_DEVICE"), QStringLiteral("DEV1"));
        project.variables = variables;
        world->app->path = scratch.filePath(QStringLiteral("app"));
        world->app->projectList = {world->project};
        world->env.toolsDir = scratch.filePath(QStringLiteral("tools"));
        world->tool = std::make_shared<Tool>(QStringLiteral("my-tool"), QStringLiteral("mytool"), QDir(toolDir));
        return world;
    }();
    return *w;
}

// The status must lie in 0 to 2. Ok must come with empty error text, and any other status with
// text that ends in a newline.
void checkReport(int status, const QString &errors)
{
    if (status < 0 || status > 2)
        std::abort();
    if (status == MacroEvaluator::Ok ? !errors.isEmpty() : !errors.endsWith(QLatin1Char('\n')))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so one application object exists before the first input and lives for the whole
    // process; the world is built here too, not during the first run.
    static QCoreApplication app(*argc, *argv);
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    World &w = world();
    // Bit 0 passes the project, bit 1 the tool, bit 2 loads the environment, bit 3 sets project
    // kind 2, bits 4 and 5 give libraryKind 0 to 3, bit 6 attaches the BSP and bit 7 sets app kind
    // 2. Example: 0x35 passes the project, loads the environment and sets libraryKind 3, leaving
    // everything else off.
    const unsigned bits = data[0];
    w.project->kind = (bits & 0x08) ? 2 : 1;
    w.project->libraryKind = int((bits >> 4) & 0x03);
    w.project->bsp = (bits & 0x40) ? w.bsp : nullptr;
    w.app->kind = (bits & 0x80) ? 2 : 1;
    // Reset on each run so a load from an earlier input does not carry over into this one.
    w.env.loaded = LoadFlags::NONE;
    if (bits & 0x04)
        w.env.load(w.app);

    // Splitting always gives at least one element, even for an empty rest, so constFirst is safe
    // and an empty template is still evaluated.
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split(QLatin1Char('\n'));
    const QString &input = lines.constFirst();
    MacroEvaluator evaluator(&w.env, (bits & 0x01) ? w.project.get() : nullptr);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines without "=" are ignored; the value keeps everything after the first "=", so
        // "A=b=c" defines A as "b=c".
        const qsizetype equals = lines.at(i).indexOf(QLatin1Char('='));
        if (equals >= 0)
            evaluator.predefinedValues.insert(lines.at(i).left(equals), lines.at(i).mid(equals + 1));
    }
    const std::shared_ptr<const Tool> tool = (bits & 0x02) ? w.tool : nullptr;

    QString output;
    QString textErrors;
    const int textStatus = evaluator.evaluate(tool, input, output, textErrors);
    checkReport(textStatus, textErrors);
    if (textStatus == MacroEvaluator::Ok && !input.contains(QLatin1Char('$')) && output != input)
        std::abort(); // nothing to expand, nothing may change

    QStringList arguments;
    QString listErrors;
    const int listStatus = evaluator.evaluateArguments(tool, input, arguments, listErrors);
    checkReport(listStatus, listErrors);
    // The list form must leave no arguments after a failure.
    if (listStatus != MacroEvaluator::Ok && !arguments.isEmpty())
        std::abort(); // a failed template gives no arguments
    // Without blanks the template is one part: both forms must judge it alike.
    if (!input.contains(QLatin1Char(' ')) && (listStatus != textStatus || listErrors != textErrors))
        std::abort();

    // Files left in the response folder are removed after templates naming APPINFO, so the next
    // run starts with that folder empty.
    if (input.contains(QLatin1String("APPINFO"))) {
        QDir responses(w.responseFolder);
        for (const QString &name : responses.entryList(QDir::Files))
            responses.remove(name);
    }
    return 0;
}
