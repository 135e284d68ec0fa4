#pragma once

#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"
#include "tests/environment/environmenttestsupport.h"

#include "query/api/itooldb.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/zeldevicememorydata.h"
#include "toolkit/memory/izelmemoryexportenvironment.h"
#include "toolkit/memory/zelmemorymodel.h"

#include "query/api/macroexpansion.h"
#include "query/core/macroevaluator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace memtest {

using velden::config_toolkit::devicedb::KvDcDevice;
using velden::config_toolkit::devicedb::viewlodra::memory::ZelDeviceMemoryData;

/// The messages of the categories "LOCAL" (debug included) and, when asked, "development"
/// while it lives.
class CapturedLog
{
public:
    struct Line
    {
        QtMsgType type;
        QString category;
        QString text;
    };
    explicit CapturedLog(bool development = false);
    ~CapturedLog();
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    const QList<Line> &lines() const { return m_lines; }
    /// Whether a line of the type holds the text.
    bool has(QtMsgType type, const QString &text) const;
    bool has(const QString &text) const;
    QString all() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
    QList<Line> m_lines;
};

/// The export environment a test sets up.
class FakeExportEnvironment : public velden::config_toolkit::memory::IZelMemoryExportEnvironment
{
public:
    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> tools;
    tessaly::zel::zelqueryapi::IOrvaneEnv *query = nullptr;
    int limitMs = 60000;

    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDb() override { return tools; }
    tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnv() override { return query; }
    int exportTimeLimitMs() const override { return limitMs; }
};

/// A memory-export tool in a folder of its own: a shell script that records each call's
/// arguments, prints a line, waits when told, copies the output the test set to its
/// "--out" argument and ends with the exit code the test set.
class FakeExportTool
{
public:
    /// The program's ExportMemory template passes "--config" and "--out" unless another is given.
    FakeExportTool(const QString &folder, const QString &name, const QStringList &extensions,
                   const QString &argumentTemplate = QString());

    const std::shared_ptr<tessaly::zel::zelqueryapi::Tool> &tool() const { return m_tool; }
    const QString &folder() const { return m_folder; }
    /// The script's file name, as the program's exe.
    QString exe() const;

    void setOutput(const QByteArray &memoriesXml);
    void setExitCode(int code);
    /// The script ends by this signal ("SEGV", "KILL", ...) of its own.
    void setSignal(const char *name);
    void setDelaySeconds(int seconds);
    /// The arguments of every call so far.
    QList<QStringList> calls() const;
    /// The process id of the wait the script started, or 0.
    long sleeperPid() const;

    /// Writes the tools file of a suite's tool folder for the same script (exe, template, extensions).
    static QByteArray propsJson(const QString &name, const QStringList &extensions);
    /// Writes the script into the folder.
    static void writeScript(const QString &folder, const QString &name);

private:
    QString m_folder;
    QString m_name;
    std::shared_ptr<tessaly::zel::zelqueryapi::Tool> m_tool;
};

/// A tools database of the tools.
std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDbOf(const QList<std::shared_ptr<tessaly::zel::zelqueryapi::Tool>> &tools);

/// A memories file around the elements (of "PhysicalMemories").
QByteArray memoriesXml(const QByteArray &elements);
/// An external memory in the reservation "xip".
QByteArray externalMemory(const char *id, const char *offset = "0x0");
QByteArray physicalMemory(const char *id);

/// The memory data of a memories file's text; fails the test when it does not load.
ZelDeviceMemoryData memoryDataOf(const QByteArray &xml);
/// A device without views whose memory data is given.
std::unique_ptr<KvDcDevice> makeDevice(const QString &partId, const ZelDeviceMemoryData &data);

inline const QByteArray kDeviceMemories = memoriesXml(physicalMemory("flash") + physicalMemory("sram")
                                                      + "<ExternalReservation reservationId=\"xip\" size=\"0x100000\"/>\n");

/// A design in a temporary folder ("work/demo.velden" with "work/GeneratedSource"), a device
/// with the memories flash and sram and the reservation xip, fake tools and the export
/// environment over a fake query environment.
class MemoryModelFixture
{
public:
    MemoryModelFixture()
    {
        tessaly::zel::zelqueryapi::installMacroEvaluator();
        QDir(root.path()).mkpath(QStringLiteral("work/GeneratedSource"));
        design = root.filePath(QStringLiteral("work/demo.velden"));
        kvtest::writeFile(design, "<Design/>");
        environment->query = &query;
        device = makeDevice(QStringLiteral("VM0S32-QFN32"), memoryDataOf(kDeviceMemories));
    }
    ~MemoryModelFixture() { tessaly::zel::zelqueryapi::setMacroExpanders({}, {}); }

    /// A tool named "memexport-<letter>" reading "<design base>.memcfg".
    FakeExportTool &addTool(const QStringList &extensions = {QStringLiteral("memcfg")},
                            const QString &argumentTemplate = QString())
    {
        const QString name = QStringLiteral("memexport-%1").arg(QChar(u'a' + int(tools.size())));
        tools.push_back(std::make_unique<FakeExportTool>(root.filePath(QStringLiteral("tools/") + name), name,
                                                         extensions, argumentTemplate));
        return *tools.back();
    }
    FakeExportTool &tool(int i = 0) { return *tools.at(std::size_t(i)); }

    /// A new model over the tools added so far (the tools database is scanned when it is made).
    velden::config_toolkit::memory::ZelMemoryModel &newModel()
    {
        QList<std::shared_ptr<tessaly::zel::zelqueryapi::Tool>> list;
        for (const auto &t : tools)
            list.append(t->tool());
        environment->tools = toolDbOf(list);
        model = std::make_unique<velden::config_toolkit::memory::ZelMemoryModel>(device.get(), QFileInfo(design), environment);
        return *model;
    }
    velden::config_toolkit::memory::ZelMemoryModel &currentModel() { return model ? *model : newModel(); }

    QString input(const QString &extension = QStringLiteral("memcfg")) const
    {
        return QFileInfo(design).absoluteDir().filePath(QStringLiteral("demo.") + extension);
    }
    /// The cache file of one tool's export of an input: one per program.
    QString cache(const QString &extension = QStringLiteral("memcfg"), int toolIndex = 0) const
    {
        return QFileInfo(design).absoluteDir().filePath(QStringLiteral("GeneratedSource/demo.%1.memexport-%2.memory-export")
                                                             .arg(extension, QChar(u'a' + toolIndex)));
    }
    void writeInput(const QDateTime &time = QDateTime())
    {
        kvtest::writeFile(input(), "input of the export");
        if (time.isValid())
            setTime(input(), time);
    }
    static void setTime(const QString &path, const QDateTime &time)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    QList<int> runs() const
    {
        QList<int> counts;
        for (const auto &t : tools)
            counts.append(int(t->calls().size()));
        return counts;
    }

    QTemporaryDir root;
    QString design;
    envtest::FakeOrvaneEnv query;
    std::shared_ptr<FakeExportEnvironment> environment = std::make_shared<FakeExportEnvironment>();
    std::vector<std::unique_ptr<FakeExportTool>> tools;
    std::unique_ptr<KvDcDevice> device;
    std::unique_ptr<velden::config_toolkit::memory::ZelMemoryModel> model;
};

} // namespace memtest
