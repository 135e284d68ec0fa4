#pragma once

#include "tests/common/qtprinters.h"

#include "query/api/itooldb.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/zeldevicememorydata.h"
#include "toolkit/memory/izelmemoryexportenvironment.h"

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
    /// The program's ExportMemory template passes "--config" and "--out".
    FakeExportTool(const QString &folder, const QString &name, const QStringList &extensions);

    const std::shared_ptr<tessaly::zel::zelqueryapi::Tool> &tool() const { return m_tool; }
    const QString &folder() const { return m_folder; }
    /// The script's file name, as the program's exe.
    QString exe() const;

    void setOutput(const QByteArray &memoriesXml);
    void setExitCode(int code);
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

} // namespace memtest
