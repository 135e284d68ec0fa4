#pragma once

#include "tests/common/testutils.h"
#include "tests/design/mockconfiguratorserver.h"

#include "toolkit/design/ikvdccatalog.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvdeviceinfo.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>

#include <thrift/TApplicationException.h>
#include <thrift/transport/TTransportException.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

namespace rpc = velden::config_hw::rpcapi;
namespace client = velden::config_hw::client;
using velden::config_toolkit::KvDesignFileManager;
using velden::config_toolkit::KvDesignFileUserPrompts;

/// Prompts that answer from presets and record every message instead of showing it.
class RecordingPrompts : public KvDesignFileUserPrompts
{
public:
    // One recorded box. kind names the method that recorded it: "error", "information", "warning"
    // or "question". operator== compares all four fields, so tests can compare whole vectors.
    struct Shown
    {
        QString kind;
        QString text;
        QString info;
        QString details;
        bool operator==(const Shown &o) const
        {
            return kind == o.kind && text == o.text && info == o.info && details == o.details;
        }
    };

    using KvDesignFileUserPrompts::showError;

    // The using declaration keeps the base class's other showError overloads visible next to this
    // override, which would otherwise hide them.
    void showError(const QString &text, const QString &info, const QString &details) override
    {
        shown.push_back({QStringLiteral("error"), text, info, details});
    }
    void showInformation(const QString &text, const QString &info, const QString &details) override
    {
        shown.push_back({QStringLiteral("information"), text, info, details});
    }
    void showWarning(const QString &text, const QString &info, const QString &details) override
    {
        shown.push_back({QStringLiteral("warning"), text, info, details});
    }
    // Records the question like any other box, then returns questionAnswer, which is true unless a
    // test changes it.
    bool askWarningQuestion(const QString &text, const QString &info, const QString &details) override
    {
        shown.push_back({QStringLiteral("question"), text, info, details});
        return questionAnswer;
    }
    // The pickers return nothing (no device, no file name, an empty optional for libraries), and
    // confirmDeleteLock always declines.
    QString selectDevice(const std::vector<velden::config_toolkit::KvDeviceInfo> &) override { return {}; }
    // Returns saveAnswer, which is QMessageBox::No unless a test sets it.
    QMessageBox::StandardButton askSaveModified(bool) override { return saveAnswer; }
    QString askOpenFileName() override { return {}; }
    std::optional<QStringList> askLibraries(const QStringList &, const QStringList &) override { return {}; }
    bool confirmDeleteLock(const std::string &, const std::string &) override { return false; }
    // busy goes up on beginBusy and down on endBusy, so 0 after an operation means every begin was
    // matched by an end.
    void beginBusy() override { ++busy; }
    void endBusy() override { --busy; }

    /// Every box shown so far, one per line, for failure messages.
    std::string shownText() const
    {
        // Each line reads "kind: text | info | details", e.g. "error: unknown snapshot |  | ".
        QStringList lines;
        for (const Shown &s : shown)
            lines << QStringLiteral("%1: %2 | %3 | %4").arg(s.kind, s.text, s.info, s.details);
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    std::vector<Shown> shown;
    bool questionAnswer = true;
    QMessageBox::StandardButton saveAnswer = QMessageBox::No;
    int busy = 0;
};

// Lets gtest print a Shown in failure messages; it finds this overload because it sits in the same
// namespace as the type.
inline std::ostream &operator<<(std::ostream &os, const RecordingPrompts::Shown &s)
{
    return os << s.kind.toStdString() << " [" << s.text.toStdString() << "] [" << s.info.toStdString() << "] ["
              << s.details.toStdString() << "]";
}

/// The manager with a mock service in place of the server connection.
class MockedDesignFileManager : public KvDesignFileManager
{
public:
    // The base gets the prompts, a new QUndoStack, nullptr and the acquireEditPermission flag,
    // which defaults to false. The mock is kept for connectToServer to hand out.
    MockedDesignFileManager(RecordingPrompts *prompts, std::shared_ptr<MockConfiguratorServer> server,
                            std::optional<velden::config_toolkit::KvMpnCheckRequest> mpnCheck = std::nullopt,
                            bool acquireEditPermission = false)
        : KvDesignFileManager(mpnCheck, prompts, new QUndoStack, nullptr, acquireEditPermission)
        , server(std::move(server))
    {
    }

    // The arguments of one connectToServer call, so tests can check what the manager asked to
    // connect with.
    struct Connect
    {
        QString path;
        QStringList libraries;
        bool create = false;
        QStringList mpns;
    };

    // Logs the request. When connectError is set it returns that error; otherwise every connection
    // wraps the same shared mock.
    client::ClientResult<ServerConnection> connectToServer(const QString &path, const QStringList &libraries,
                                                           bool create, const QStringList &mpns) override
    {
        connects.push_back({path, libraries, create, mpns});
        if (connectError)
            return *connectError;
        return ServerConnection(server);
    }

    // Logs the path and returns the preset result whatever path is asked for.
    velden::config_toolkit::KvResultOrError<QStringList> loadLibraryInfo(const QString &path) override
    {
        libraryInfoReads.append(path);
        return libraryInfo;
    }

    std::shared_ptr<MockConfiguratorServer> server;
    std::vector<Connect> connects;
    /// The designs whose library paths were read, in order.
    QStringList libraryInfoReads;
    std::optional<client::HardwareConfigClientError> connectError;
    // Defaults to a single library path; the manager tests' mocks answer getDeviceLibraryPaths
    // with the same path.
    velden::config_toolkit::KvResultOrError<QStringList> libraryInfo{QStringList{QStringLiteral("/libs/a.xml")}};
};

// The category is set only when given, so a device without one keeps its isset flag false.
inline rpc::DeviceDesc deviceDesc(const std::string &id, const std::string &mpn,
                                  std::optional<std::string> category = std::nullopt)
{
    rpc::DeviceDesc d;
    d.__set_id(id);
    d.__set_mpn(mpn);
    if (category)
        d.__set_category(*category);
    return d;
}

// The message is set only when non-empty, so response(type) yields a response with no message
// field set.
inline rpc::Response response(rpc::ResponseType::type type, const std::string &message = {})
{
    rpc::Response r;
    r.__set_type(type);
    if (!message.empty())
        r.__set_message(message);
    return r;
}

inline rpc::LocationInfo locationInfo(const std::string &deviceId, const std::string &id)
{
    rpc::LocationInfo l;
    l.__set_deviceId(deviceId);
    l.__set_id(id);
    return l;
}

/// A design file "<Design/>" in a folder of its own, for a mocked manager to open.
class TempDesignFile
{
public:
    // m_dir is declared before m_path, so it is already built when this initializer reads it. The
    // file is written only when the folder was created; callers check isValid().
    TempDesignFile()
        : m_path(m_dir.filePath(QStringLiteral("d.velden")))
    {
        if (m_dir.isValid())
            kvtest::writeFile(m_path, "<Design/>");
    }
    bool isValid() const { return m_dir.isValid(); }
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

/// Opens the design with the manager, the mock answering getDevices with the devices.
inline bool openWithDevices(KvDesignFileManager &manager, MockConfiguratorServer &server, const QString &design,
                            const std::vector<rpc::DeviceDesc> &devices)
{
    // Sets the getDevices answer before opening, because openFile asks for the devices while
    // opening.
    ON_CALL(server, getDevices(::testing::_)).WillByDefault(::testing::SetArgReferee<0>(devices));
    return manager.openFile(design);
}

/// A catalog that knows every MPN of its list, as an opaque device.
class FakeCatalog : public velden::config_toolkit::IKvDcCatalog
{
public:
    explicit FakeCatalog(QStringList known) : m_known(std::move(known)) {}
    // Known ids and MPNs all get the same address of a static char; unknown ones get null. Only
    // whether the result is null carries meaning.
    velden::config_toolkit::KvDcDevice *findDevice(const QString &idOrMpn) override
    {
        static char device;
        return m_known.contains(idOrMpn) ? reinterpret_cast<velden::config_toolkit::KvDcDevice *>(&device)
                                         : nullptr;
    }

private:
    QStringList m_known;
};

/// An environment with fixed answers that records the memory-model requests.
class FakeEnvironment : public velden::config_toolkit::IKvDesignEnvironment
{
public:
    std::shared_ptr<const client::IServerToolLookup> toolDb() const override { return tools; }
    QString toolsDirectory() const override { return toolsDir; }
    velden::config_toolkit::KvResultOrError<QStringList> loadLibraryInfo(const QString &) const override
    {
        return libraries;
    }
    QStringList bspMpnList(const QString &) const override { return {}; }
    // Records only the design's file name; the device pointer is ignored.
    void loadMemoryData(velden::config_toolkit::KvDcDevice *, const QFileInfo &design) override
    {
        memoryLoads.append(design.fileName());
    }
    // Counts calls, so a test can check how many times the memory models were cleared.
    void clearMemoryModels() override { ++memoryClears; }

    std::shared_ptr<const client::IServerToolLookup> tools;
    QString toolsDir;
    QStringList libraries;
    QStringList memoryLoads;
    int memoryClears = 0;
};

/// Registers an environment for the life of the object.
class ScopedEnvironment
{
public:
    // Registers the environment on construction and sets it back to nullptr on destruction, not to
    // whatever was registered before. Copying is deleted so only one object does the clearing.
    explicit ScopedEnvironment(velden::config_toolkit::IKvDesignEnvironment *environment)
    {
        velden::config_toolkit::setDesignEnvironment(environment);
    }
    ~ScopedEnvironment() { velden::config_toolkit::setDesignEnvironment(nullptr); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
};

} // namespace kvtest
