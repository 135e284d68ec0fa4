// A studio view reading arbitrary bytes as its view.xml, with validation off and on, and by the
// stream reader alone: all three read the same.
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

// Drops every Qt message, which keeps the readers' logging out of the fuzzer's output.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// One temporary library for the whole process, laid out as devices/part/studio/view.xml; each
// input overwrites its view.xml.
struct Library
{
    QTemporaryDir dir;
    QString part;
    QString viewXml;

    // No view can be read without the folder tree, so a failure to create it aborts instead of
    // fuzzing nothing.
    Library()
    {
        qInstallMessageHandler(&quiet);
        if (!dir.isValid())
            std::abort();
        part = dir.path() + QStringLiteral("/devices/part");
        if (!QDir().mkpath(part + QStringLiteral("/studio")))
            std::abort();
        viewXml = part + QStringLiteral("/studio/view.xml");
    }
};

Library &library()
{
    // The instance is built on the first call, so the handler and folders are set up only once;
    // the QTemporaryDir removes its folder when the static is destroyed at exit.
    static Library instance;
    return instance;
}

/// Reads every member; neither the validate flag nor the road may change what is read.
struct Snapshot
{
    std::optional<KvStudioView::StringMap> parameters;
    std::optional<KvStudioView::TypesMap> features;
    std::optional<KvCapabilityKeys> keys;
    std::optional<std::map<QString, KvPadType>> padTypes;
    std::optional<QString> wounding;
    std::optional<QStringList> customData;
    // Holds one more than the entry count, so an empty profile table gives 1 and differs from no
    // table, which gives 0.
    std::size_t profiles = 0;

    explicit Snapshot(KvStudioView &view)
        : parameters(view.getParameters()),
          features(view.getDeviceFeatures()),
          keys(view.getProvidesRequires()),
          padTypes(view.getPadTypes()),
          wounding(view.getWoundingFile()),
          customData(view.getCustomDataLocations()),
          profiles(view.getProfiles() ? view.getProfiles()->entries.size() + 1 : 0)
    {
        // These results are not compared; the calls only run each getter over the input.
        view.getExposedParameterKeys();
        view.getDeviceComponents();
        view.getDeviceDefines();
        view.getDeviceCapabilities();
        view.getToolIds();
        view.getDiagramFiles();
        view.getModuleFiles();
        view.getSvdFile();
        view.getPadFunctionTypes();
        view.getMigrationTargets();
        if (const auto &table = view.getProfiles()) {
            for (const KvHwResourceCategoryEntry &entry : table->entries) {
                entry.category.diagrams.diagramForResource(QStringLiteral("uart[0]"));
                hashValue(entry.category);
                (void)entry.resources.match(QStringLiteral("port[0].pin[1]"));
            }
        }
    }

    // Compares only the optional members and the profile count; a member that both sides lack
    // compares equal as nullopt.
    bool operator==(const Snapshot &o) const
    {
        return parameters == o.parameters && features == o.features && keys == o.keys && padTypes == o.padTypes
            && wounding == o.wounding && customData == o.customData && profiles == o.profiles;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Library &lib = library();
    {
        // The inner scope closes the file, which flushes the bytes before any view reads them.
        QFile file(lib.viewXml);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const auto plain = createStudioView(lib.part, nullptr, lib.dir.path(), false);
    // Unlike the other two views, this one takes plain as its second argument.
    const auto validating = createStudioView(lib.part, plain.get(), lib.dir.path(), true);
    const auto streamed = createStudioView(lib.part, nullptr, lib.dir.path(), false);
    if (!plain || !validating || !streamed)
        std::abort();
    // The SAX2 roads read what the stream reader alone reads.
    streamed->setStreamReaderOnly(true);
    // Taken after setStreamReaderOnly, so the expected values come from the stream reader alone.
    const Snapshot expected(*streamed);
    if (!(Snapshot(*plain) == expected) || !(Snapshot(*validating) == expected))
        std::abort();
    return 0;
}
