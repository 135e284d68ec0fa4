// A lodra view reading arbitrary bytes as its view.xml, with validation off and on.
// Invariants: no crash; every named path lies inside the library; a getter is named
// exactly when its path is; the validating view reads what the other view reads, or
// nothing when validation refuses the file.
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/devicedb/kvlibrarypaths.h"
#include "toolkit/devicedb/kvlodraview.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// One library tree per process, root/devices/part/lodra_4.0/view.xml. The canonical form of the
// root is computed once here so that each containment check uses the same roots.
struct Library
{
    QTemporaryDir dir;
    QString root;
    QString part;
    QString viewXml;
    QStringList canonicalRoots;

    Library()
    {
        // Qt messages are silenced so that arbitrary view files do not flood the fuzzer output.
        qInstallMessageHandler(&quiet);
        if (!dir.isValid())
            std::abort();
        root = dir.path() + QStringLiteral("/library");
        part = root + QStringLiteral("/devices/part");
        if (!QDir().mkpath(part + QStringLiteral("/lodra_4.0")))
            std::abort();
        viewXml = part + QStringLiteral("/lodra_4.0/view.xml");
        canonicalRoots = canonicalFolders({root});
    }
};

Library &library()
{
    static Library instance;
    return instance;
}

// An absent path passes; a present one must lie inside the canonical library root.
void checkInside(const std::optional<QString> &path)
{
    if (path && !isInsideFolders(*path, library().canonicalRoots))
        std::abort();
}

// The lookup's named flag must match whether the view gave a path, and a lookup may not carry both
// data and an error.
template <typename T>
void checkLookup(const KvLodraLookup<T> &lookup, const std::optional<QString> &path)
{
    if (lookup.named != path.has_value())
        std::abort();
    if (lookup.data && lookup.error.isError())
        std::abort();
}

/// Everything the view answers.
struct Snapshot
{
    std::optional<std::vector<KvHwCore>> cores;
    std::optional<QStringList> customData;
    std::optional<KvLodraView::ModuleMap> modules;
    std::vector<std::optional<QString>> files;

    // Every answer is collected and checked while the snapshot is built, so merely constructing a
    // snapshot asserts the path and lookup invariants.
    explicit Snapshot(KvLodraView &view)
        : cores(view.getCores()), customData(view.getCustomDataLocations()), modules(view.getModules())
    {
        for (auto getter : {&KvLodraView::getClocksFile, &KvLodraView::getDsisFile, &KvLodraView::getInterruptsFile,
                            &KvLodraView::getIpsFile, &KvLodraView::getMemoriesFile, &KvLodraView::getMpcFile,
                            &KvLodraView::getPinsFile, &KvLodraView::getTriggersFile, &KvLodraView::getAmuxBusFile,
                            &KvLodraView::getFeaturesFile}) {
            files.push_back((view.*getter)());
            checkInside(files.back());
        }
        if (customData) {
            for (const QString &location : *customData)
                checkInside(location);
        }
        if (modules) {
            for (const auto &[name, file] : *modules)
                checkInside(file);
        }
        checkLookup(view.getMemories(), view.getMemoriesFile());
        checkLookup(view.getMpcs(), view.getMpcFile());
        checkLookup(view.getFeatures(), view.getFeaturesFile());
        // Asked again: the cached answer.
        if (view.getFeatures().data != view.getFeatures().data)
            std::abort();
    }

    // True only when the view answered nothing at all: no file path, no cores, no custom data and
    // no modules.
    bool empty() const
    {
        for (const auto &file : files) {
            if (file)
                return false;
        }
        return !cores && !customData && !modules;
    }

    // Compares only the collected answers; the lookups are checked during construction and are
    // left out here.
    bool operator==(const Snapshot &o) const
    {
        return cores == o.cores && customData == o.customData && modules == o.modules && files == o.files;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Library &lib = library();
    {
        // The same view.xml is overwritten on each run; the inner scope closes the file before
        // either view reads it.
        QFile file(lib.viewXml);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const auto plain = createLodraView(lib.part, nullptr, false, {lib.root});
    // The validating view receives the plain view as its second argument; the plain view receives
    // nullptr there.
    const auto validating = createLodraView(lib.part, plain.get(), true, {lib.root});
    if (!plain || !validating)
        std::abort();
    const Snapshot read(*plain);
    const Snapshot validated(*validating);
    // The validating view must agree with the plain one unless it answered nothing, which counts
    // as validation refusing the file.
    if (!(validated == read) && !validated.empty())
        std::abort();
    return 0;
}
