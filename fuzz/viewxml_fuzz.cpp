// View readers on arbitrary bytes as view.xml; the first byte picks the reader
// (studio, lodra, module), the rest is the file. Invariants: no crash, no exception;
// a module view reads the same with validation on, or nothing when it refuses the
// file; every component holds the module's lists and
// the pins read before it.
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace velden::config_toolkit::devicedb;

namespace {

// Drops every Qt message so reader warnings do not flood the run's output.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// A temporary folder with devices/part/studio, lodra and module subfolders, made once; each input
// rewrites one view.xml in it.
struct Library
{
    QTemporaryDir dir;
    QString part;

    Library()
    {
        qInstallMessageHandler(&quiet);
        if (!dir.isValid())
            std::abort();
        part = dir.path() + QStringLiteral("/devices/part");
        for (const char *view : {"/studio", "/lodra", "/module"}) {
            if (!QDir().mkpath(part + QLatin1String(view)))
                std::abort();
        }
    }

    // The file is truncated first, so no bytes of an earlier, longer input stay behind; it is
    // closed when QFile goes out of scope, before the reader runs.
    void write(const char *view, const uint8_t *data, size_t size) const
    {
        QFile file(part + QLatin1String(view) + QStringLiteral("/view.xml"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
};

// A function-local static, so the folders are created on the first input only.
Library &library()
{
    static Library instance;
    return instance;
}

// Each getter is called only so the reading behind it runs; the results are ignored.
void readStudio(const Library &lib)
{
    const auto view = viewstudio::createStudioView(lib.part, nullptr, lib.dir.path(), false);
    // Creation must yield a view even for garbage; a null view stops the process.
    if (!view)
        std::abort();
    view->getParameters();
    view->getExposedParameterKeys();
    view->getDeviceCategory();
    view->getMigrationTargets();
}

void readLodra(const Library &lib)
{
    const auto view = viewlodra::createLodraView(lib.part, nullptr, false);
    if (!view)
        std::abort();
    view->getCores();
    view->getModules();
}

// Every component must carry the module's name, capabilities and device components, have a package
// whose pin lists are no longer than the view's, and hold only parameters the view has with the
// same values.
void checkComponents(const viewmodule::KvModuleView &view)
{
    for (const viewmodule::KvModuleComponent &component : view.getComponents()) {
        if (component.moduleName != view.getName() || !component.package
            || component.deviceCapabilities != view.getDeviceCapabilities()
            || component.deviceComponents != view.getDeviceComponents()
            || component.package->externalPins.size() > view.getExternalPins().size()
            || std::size_t(component.package->internalPins.size()) > view.getInternalPins().size())
            std::abort();
        for (const auto &[name, value] : component.parameters.parameters) {
            const auto found = view.getParameters().find(name);
            if (found == view.getParameters().end() || found->second != value)
                std::abort();
        }
    }
}

void readModule(const Library &lib)
{
    const auto plain = viewmodule::createModuleView(lib.part, nullptr, false);
    // The validating reader is given the plain view; plain is checked for null only afterwards, so
    // a null plain view still stops the process.
    const auto validating = viewmodule::createModuleView(lib.part, plain.get(), true);
    if (!plain || !validating)
        std::abort();
    checkComponents(*plain);
    checkComponents(*validating);
    // A validating view with no name, components or parameters counts as a refused file, and no
    // further comparison is made.
    if (validating->getComponents().empty() && validating->getName().isEmpty() && validating->getParameters().empty())
        return;  // refused by the schema
    // Otherwise validation may not change what is read: name, parameters and counts must match the
    // plain reading.
    if (validating->getName() != plain->getName() || validating->getParameters() != plain->getParameters()
        || validating->getComponents().size() != plain->getComponents().size()
        || validating->getDeviceDefines().size() != plain->getDeviceDefines().size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const Library &lib = library();
    // For example, a first byte of 7 gives 7 % 3 = 1 and so the lodra reader.
    switch (data[0] % 3) {
    case 0:
        lib.write("/studio", data + 1, size - 1);
        readStudio(lib);
        break;
    case 1:
        lib.write("/lodra", data + 1, size - 1);
        readLodra(lib);
        break;
    default:
        lib.write("/module", data + 1, size - 1);
        readModule(lib);
        break;
    }
    return 0;
}
