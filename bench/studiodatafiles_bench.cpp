// Reading the woundings and the custom data of the generated large device's studio view,
// through the loaders and through a device, as ratios against a bare Xerces SAX2 parse of
// the same files measured in the same run.

#include "bench/kvbenchfiles.h"
#include "tests/common/kvlargedevice.h"
#include "tests/common/kvlargestudiodata.h"
#include "toolkit/devicedb/kvcustomdatastore.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace velden::config_toolkit::devicedb;

namespace {

using kvbench::ratio;

// Builds the large device on disk once, then writes the studio data into the part's studio folder.
// It patches view.xml to name both data files. It sums the sizes of the two data files so that
// byte throughput can be reported.
struct GeneratedDevice
{
    // Declared before device, so it is constructed first and its path exists when device's
    // initializer writes into it. Reordering these members would break that.
    QTemporaryDir dir;
    kvtest::LargeDevice device;
    QString viewFolder;
    kvtest::LargeStudioData data;
    QStringList files;
    qint64 bytes = 0;

    GeneratedDevice() : device(kvtest::writeLargeDevice(dir.path()))
    {
        viewFolder = device.partFolder + QStringLiteral("/studio");
        data = kvtest::writeLargeStudioData(viewFolder);
        // The part's studio view names both files.
        const QString viewXml = viewFolder + QStringLiteral("/view.xml");
        QFile file(viewXml);
        // If view.xml cannot be opened, it is left unchanged.
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray content = file.readAll();
            file.close();
            // The two elements are inserted before the closing tag, and every occurrence of
            // "</View>" is replaced. The whole content is then written back.
            content.replace("</View>", "<Wounding location=\"woundings.xml\"/><CustomData location=\"customdata.xml\"/></View>");
            kvtest::writeBytes(viewXml, content);
        }
        // Only the two data files are counted, not view.xml. So the SAX baseline and the byte
        // figures cover the same bytes in all three benchmarks, even though the device path also
        // reads view.xml.
        files = QStringList{data.woundings, data.customData};
        for (const QString &path : files)
            bytes += QFileInfo(path).size();
    }
};

const GeneratedDevice &generated()
{
    // A function static, so the device is generated on first use and shared by every benchmark and
    // by main's size report.
    static const GeneratedDevice device;
    return device;
}

void BM_BareSaxParseOfStudioDataFiles(benchmark::State &state)
{
    kvbench::bareSaxParseOfFiles(state, generated().files, generated().bytes, "sax");
}

bool loadFiles()
{
    const auto woundings = viewstudio::loadWoundings(generated().data.woundings, false);
    const KvCustomDataStore custom = loadCustomDataFile(generated().data.customData);
    // An empty wounding list or an empty custom data store counts as a failed read, so a load that
    // silently found nothing is not timed as a fast one.
    return woundings.hasValue() && !woundings.value()->memoryWoundings.empty() && !custom.entries.empty();
}

/// A fresh device on the part's studio view (its view.xml read too) asked for both.
bool readThroughDevice()
{
    // A fresh view is made with validation off; a null result makes the read fail.
    const auto view = viewstudio::createStudioView(generated().device.partFolder, nullptr, generated().dir.path(), false);
    if (!view)
        return false;
    // The device holds the raw view pointer. The view is declared first, so it is destroyed after
    // the device.
    KvDcDevice device(QStringLiteral("LARGE"), QDir(generated().device.partFolder), view.get(), nullptr);
    return device.getWoundings().isSuccess() && !device.getCustomDataEntries().empty();
}

void BM_StudioDataLoaders(benchmark::State &state)
{
    // Timed under "loaders" with "sax" as the baseline. The failure text is reported when
    // loadFiles returns false.
    kvbench::timedReads(state, generated().bytes, "loaders", "sax", "the generated files were not read", loadFiles);
}

void BM_StudioDataThroughDevice(benchmark::State &state)
{
    kvbench::timedReads(state, generated().bytes, "device", "sax", "the generated files were not read",
                        readThroughDevice);
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareSaxParseOfStudioDataFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioDataLoaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioDataThroughDevice)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Turns off warnings on the "LOCAL" category, so a failed read shows only as the benchmark's
    // error.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.warning=false"));
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // Uses the same generated files the benchmarks read, so the KiB figure matches the timed
    // bytes.
    const double kib = double(generated().bytes) / 1024.0;
    if (const double r = ratio("loaders", "sax"); r > 0)
        std::printf("Woundings and custom data loaded / bare SAX2 parse, %.0f KiB: %.3f (goal at most 1.5)\n", kib, r);
    if (const double r = ratio("device", "sax"); r > 0)
        std::printf("Through a device (view.xml read too) / bare SAX2 parse of the two files: %.3f\n", r);
    return 0;
}
