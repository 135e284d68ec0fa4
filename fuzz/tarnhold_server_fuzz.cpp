// The back end reads two kinds of outside input: design files, and call frames
// from whoever connects. The first byte picks which one the rest of the input is.
// Neither may crash the server; a frame may only end in a Thrift exception.
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "backend/kvfaultplan.h"
#include "backend/kvserver.h"
#include "backend/kvservercore.h"
#include "backend/kvserverlog.h"
#include "backend/kvserversession.h"

#include "rpc/kvlimitedbinaryprotocol.h"
#include "rpc/kvprotocolfactory.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace velden::config_hw::server;

namespace {

// A small device model with one core, two templates, three locations, one memory bank and region,
// and one route; the fixture writes it as FUZZ-1.xml so that a design for FUZZ-1 can be made.
const char kModel[] = R"(<DeviceModel mpn="FUZZ-1"><Core id="c0"/>
<Template id="t-1.0"><Param id="b" type="BOOLEAN" default="false"/>
  <Param id="r" type="RANGE" default="2" min="1" max="10" increment="1"/>
  <Param id="c" type="CHOICE" default="x" required="true"><Choice id="x"/><Choice id="y"/></Param>
  <Param id="s" type="STRING" required="true"/></Template>
<Template id="t-1.1"><Param id="s" type="STRING" required="true"/></Template>
<Location id="p" type="p" templates="t-1.0"/>
<Location id="a" type="a" idx="0" parent="p" templates="t-1.0 t-1.1"/>
<Location id="m" type="m"/>
<Memory location="m"><Bank id="f" address="0" size="0x1000"/>
  <Region guid="g" name="code" memoryId="f" address="0" size="0x800" cores="c0"/></Memory>
<Route id="r0" location="a" switches="s1;s2" wires="w1"/>
</DeviceModel>)";

// Built once per process and shared by every input, so frames from one run can change the state
// the next run sees. Members are destroyed in reverse order, so processor goes before session, and
// session before core, faults and log, which it refers to.
struct Fixture
{
    QTemporaryDir dir;
    KvServerLog log;
    std::shared_ptr<KvDeviceLibrary> library;
    std::unique_ptr<KvServerCore> core;
    KvFaultPlan faults;
    std::unique_ptr<KvServerSession> session;
    std::unique_ptr<velden::config_hw::rpcapi::ConfiguratorServerThriftProcessor> processor;

    Fixture()
    {
        // Echo stays off so the server log adds no output on each run.
        log.setEcho(false);
        QDir().mkpath(dir.filePath(QStringLiteral("lib/devicemodels")));
        QFile model(dir.filePath(QStringLiteral("lib/devicemodels/FUZZ-1.xml")));
        // Every later step needs the model, so a failed write stops the process at once.
        if (!model.open(QIODevice::WriteOnly) || model.write(kModel) < 0)
            std::abort();
        model.close();
        library = std::make_shared<KvDeviceLibrary>(
            std::vector<std::string>{dir.filePath(QStringLiteral("lib/devicesupport.xml")).toStdString()});
        // A design for FUZZ-1 must be possible from the written model; without it no core or
        // session can be built.
        auto design = KvDesign::create({"FUZZ-1"}, *library);
        if (!design)
            std::abort();
        core = std::make_unique<KvServerCore>(design.value(), dir.filePath(QStringLiteral("d.velden")), library,
                                              false, log);
        session = std::make_unique<KvServerSession>(*core, faults, log);
        // The deleter does nothing because session is owned by the unique_ptr above; the processor
        // only borrows it.
        processor = std::make_unique<velden::config_hw::rpcapi::ConfiguratorServerThriftProcessor>(
            std::shared_ptr<velden::config_hw::rpcapi::ConfiguratorServerThriftIf>(session.get(), [](auto *) {}));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    if (size == 0)
        return 0;
    // An even first byte makes the rest a design file; an odd one makes it call frames.
    if (data[0] % 2 == 0) {
        const QByteArray xml(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        const auto design = KvDesignFile::parse(xml, QStringLiteral("fuzz"), *fixture.library);
        if (design) {
            // What was accepted writes back to a text that reads the same.
            const QByteArray written = KvDesignFile::serialize(design.value());
            // Parsing the written text and writing it again must give the same bytes, so the first
            // serialization is already a fixed point.
            const auto again = KvDesignFile::parse(written, QStringLiteral("again"), *fixture.library);
            if (!again || KvDesignFile::serialize(again.value()) != written)
                std::abort();
        }
        return 0;
    }
    using namespace apache::thrift;
    auto input = std::make_shared<transport::TMemoryBuffer>(const_cast<uint8_t *>(data + 1), uint32_t(size - 1));
    auto output = std::make_shared<transport::TMemoryBuffer>();
    // Requests are read as the server reads them: limited protocol, guarded transport.
    auto in = velden::config_hw::rpcapi::KvProtocolFactory::makeProtocol(input, KvServer::requestLimits());
    auto out = std::make_shared<protocol::TBinaryProtocol>(output);
    try {
        // At most 16 frames per input, and none once the input is used up; output is never read. A
        // Thrift exception ends the loop, and any other exception escapes and fails the run.
        for (int frames = 0; frames < 16 && input->available_read() > 0; ++frames)
            fixture.processor->process(in, out, nullptr);
    } catch (const TException &) {
    }
    return 0;
}
