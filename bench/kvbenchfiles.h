#pragma once

// The two baselines of the benchmarks that read a set of XML files: the bare SAX2
// parse and the bare walk of Qt's stream reader, each recorded under its name.

#include "bench/kvbenchbaresax.h"
#include "bench/kvbenchtiming.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <xercesc/framework/LocalFileInputSource.hpp>

#include <memory>
#include <string>
#include <vector>

namespace kvbench {

/// Parses every file with the bare SAX2 reader per iteration; recorded as name.
inline void bareSaxParseOfFiles(benchmark::State &state, const QStringList &paths, qint64 bytes,
                                const std::string &name)
{
    if (!xercesStarted()) {
        state.SkipWithError("the XML library did not start");
        return;
    }
    CountingHandler handler;
    xc::SecurityManager securityManager;
    Stopwatch watch;
    int problems = 0;
    try {
        const auto reader = makeBareSaxReader(handler, securityManager);
        std::vector<std::unique_ptr<xc::LocalFileInputSource>> sources;
        for (const QString &path : paths)
            sources.push_back(
                std::make_unique<xc::LocalFileInputSource>(reinterpret_cast<const XMLCh *>(path.utf16())));
        for (const auto &source : sources) // untimed: a warm file cache for both sides
            reader->parse(*source);
        watch.start();
        for (auto _ : state) {
            for (const auto &source : sources) {
                reader->parse(*source);
                problems += handler.problems();
            }
        }
        watch.stop();
    } catch (const xc::SAXException &) {
        state.SkipWithError("the bare parse failed");
        return;
    } catch (const xc::XMLException &) {
        state.SkipWithError("the bare parse failed");
        return;
    }
    if (problems != 0) {
        state.SkipWithError("the generated files are not well-formed");
        return;
    }
    record(state, name, std::string(), watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

/// Opens every file and walks it with Qt's stream reader, doing nothing with the
/// tokens: the floor under any reader built on it. Recorded as name.
inline void bareQtStreamWalkOfFiles(benchmark::State &state, const QStringList &paths, qint64 bytes,
                                    const std::string &name, const std::string &baseline)
{
    const auto walk = [&] {
        bool clean = true;
        for (const QString &path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            QXmlStreamReader reader(&file);
            while (!reader.atEnd())
                reader.readNext();
            clean = clean && !reader.hasError();
        }
        return clean;
    };
    if (!walk()) {
        state.SkipWithError("the generated files are not well-formed");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(walk());
    watch.stop();
    record(state, name, baseline, watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

} // namespace kvbench
