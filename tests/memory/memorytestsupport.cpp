/*
 * Holds helpers for the memory tests. CapturedLog installs a Qt message handler that records
 * messages of the LOCAL and development categories into the instance currently alive, and restores
 * the previous handler and filter rules when destroyed. FakeExportTool writes a shell script and
 * registers it as a tool program with an export-memory argument template. The script appends each
 * call's arguments to calls.log, and its output, exit code, signal and delay come from files
 * beside it that the setters write. The free functions build memories XML, parse it into device
 * memory data, and make tool databases and devices for tests.
 */
#include "tests/memory/memorytestsupport.h"

#include "tests/common/testutils.h"

#include "query/api/program.h"
#include "query/api/tool.h"
#include "query/core/tooldb.h"
#include "toolkit/devicedb/kvhwmemories.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace memtest {

using namespace tessaly::zel::zelqueryapi;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMemories;
using velden::config_toolkit::devicedb::viewlodra::memory::loadMemories;

namespace {

// The handler is a plain function, so it reaches the instance through this shared pointer. Only
// one log is active at a time; a newer log replaces the pointer, and any log's destructor sets it
// back to null.
CapturedLog *&currentLog()
{
    static CapturedLog *log = nullptr;
    return log;
}

// The default argument template, used when the tool gets none and always in propsJson.
const char kTemplate[] = "--config $$CONFIG_FILE$$ --out $$OUTPUT_FILE$$";

} // namespace

// With development set, debug output of the development category is enabled as well as LOCAL. The
// previous handler is kept so the destructor can restore it.
CapturedLog::CapturedLog(bool development)
{
    currentLog() = this;
    QLoggingCategory::setFilterRules(development ? QStringLiteral("LOCAL.debug=true\ndevelopment.debug=true")
                                                 : QStringLiteral("LOCAL.debug=true"));
    m_previous = qInstallMessageHandler(&CapturedLog::handler);
}

CapturedLog::~CapturedLog()
{
    qInstallMessageHandler(m_previous);
    // Clearing the rules keeps the debug filters from carrying over into later tests.
    QLoggingCategory::setFilterRules(QString());
    currentLog() = nullptr;
}

bool CapturedLog::has(QtMsgType type, const QString &text) const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(),
                       [&](const Line &line) { return line.type == type && line.text.contains(text); });
}

bool CapturedLog::has(const QString &text) const
{
    return std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const Line &line) { return line.text.contains(text); });
}

// Gives one line per message as "category type text", where type is Qt's numeric message type,
// e.g. "LOCAL 0 hello" for a debug message.
QString CapturedLog::all() const
{
    QStringList texts;
    for (const Line &line : m_lines)
        texts.append(line.category + QLatin1Char(' ') + QString::number(int(line.type)) + QLatin1Char(' ') + line.text);
    return texts.join(QLatin1Char('\n'));
}

// Messages of other categories, or arriving while no log is active, are dropped here; they are not
// handed on to the previous handler.
void CapturedLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CapturedLog *log = currentLog();
    if (!log || !context.category)
        return;
    const QString category = QString::fromLatin1(context.category);
    if (category == QLatin1String("LOCAL") || category == QLatin1String("development"))
        log->m_lines.append({type, category, message});
}

// The script is written first, and the program names it as its exe relative to the tool folder.
FakeExportTool::FakeExportTool(const QString &folder, const QString &name, const QStringList &extensions,
                               const QString &argumentTemplate)
    : m_folder(folder), m_name(name)
{
    writeScript(folder, name);
    m_tool = std::make_shared<Tool>(name, name, QDir(folder));
    Program program(m_tool, name, name, exe(), QStringLiteral("none"));
    program.setShortName(name);
    program.addExtensions(extensions);
    program.setExportMemory(argumentTemplate.isEmpty() ? QString::fromLatin1(kTemplate) : argumentTemplate);
    m_tool->addProgram(program);
}

QString FakeExportTool::exe() const
{
    return m_name + QStringLiteral(".sh");
}

// The script records "CALL" and one "ARG" line per argument. It takes the value after --out as the
// output path. With a delay file it sleeps in a background child whose pid goes to sleeper.pid, so
// a test can find it. With output.xml and an --out value it copies the file there. A signal file
// makes it kill itself with that signal; otherwise it exits with the code in exitcode, or 0.
void FakeExportTool::writeScript(const QString &folder, const QString &name)
{
    // Every value the test controls lies in a file beside the script.
    const QByteArray script = R"SH(#!/bin/sh
dir=$(dirname "$0")
{ echo CALL; for a in "$@"; do echo "ARG $a"; done; } >> "$dir/calls.log"
out=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--out" ]; then out="$2"; shift; fi
  shift
done
echo "fake export tool says hello"
echo "and complains on the error channel" >&2
if [ -f "$dir/delay" ]; then
  sleep "$(cat "$dir/delay")" &
  echo $! > "$dir/sleeper.pid"
  wait $!
fi
if [ -f "$dir/output.xml" ] && [ -n "$out" ]; then cp "$dir/output.xml" "$out"; fi
if [ -f "$dir/signal" ]; then kill -s "$(cat "$dir/signal")" $$; fi
code=0
if [ -f "$dir/exitcode" ]; then code=$(cat "$dir/exitcode"); fi
exit "$code"
)SH";
    const QString path = QDir(folder).filePath(name + QStringLiteral(".sh"));
    kvtest::writeFile(path, script);
    // Owner-only permissions, with execute set so the script can be run directly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The same tool in JSON form, with the default template. The extensions are quoted and joined,
// e.g. {"xml", "map"} becomes "xml", "map". An empty list gives [""], one empty extension.
QByteArray FakeExportTool::propsJson(const QString &name, const QStringList &extensions)
{
    const QString list = QStringLiteral("\"") + extensions.join(QStringLiteral("\", \"")) + QStringLiteral("\"");
    return QStringLiteral(R"({
  "core": {"id": "%1", "name": "%1", "version": "1.0.0.1"},
  "opt": {
    "programs": [
      {"id": "%1", "short-name": "%1", "display-name": "Memory export", "type": "none", "exe": "%1.sh",
       "extensions": [%2], "export-memory": "%3"}
    ]
  }
}
)")
        .arg(name, list, QString::fromLatin1(kTemplate))
        .toUtf8();
}

void FakeExportTool::setOutput(const QByteArray &memoriesXml)
{
    kvtest::writeFile(QDir(m_folder).filePath(QStringLiteral("output.xml")), memoriesXml);
}

void FakeExportTool::setExitCode(int code)
{
    kvtest::writeFile(QDir(m_folder).filePath(QStringLiteral("exitcode")), QByteArray::number(code));
}

void FakeExportTool::setSignal(const char *name)
{
    kvtest::writeFile(QDir(m_folder).filePath(QStringLiteral("signal")), QByteArray(name));
}

void FakeExportTool::setDelaySeconds(int seconds)
{
    kvtest::writeFile(QDir(m_folder).filePath(QStringLiteral("delay")), QByteArray::number(seconds));
}

// Each CALL line opens a new argument list, and ARG lines before the first CALL are ignored.
// Stripping the four-character "ARG " prefix means an empty argument, written as "ARG ", comes
// back as an empty string.
QList<QStringList> FakeExportTool::calls() const
{
    QList<QStringList> result;
    const QString text = QString::fromUtf8(kvtest::readFile(QDir(m_folder).filePath(QStringLiteral("calls.log"))));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line == QLatin1String("CALL"))
            result.append(QStringList());
        else if (!result.isEmpty() && line.startsWith(QLatin1String("ARG ")))
            result.last().append(line.mid(4));
    }
    return result;
}

// Returns 0 when the file's trimmed text is not a number.
long FakeExportTool::sleeperPid() const
{
    return kvtest::readFile(QDir(m_folder).filePath(QStringLiteral("sleeper.pid"))).trimmed().toLong();
}

// Each given tool is added in order; an empty list gives an empty database.
std::shared_ptr<IToolDb> toolDbOf(const QList<std::shared_ptr<Tool>> &tools)
{
    auto db = std::make_shared<ToolDb>();
    for (const std::shared_ptr<Tool> &tool : tools)
        db->addTool(tool);
    return db;
}

// The elements are placed inside PhysicalMemories under a fixed description, so they must be
// well-formed XML themselves.
QByteArray memoriesXml(const QByteArray &elements)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Memories xmlns="http://schemas.tessaly.example/xsd/kvdatamemories_v1" xml_version="1">
  <PhysicalMemories>
    <Description>memories</Description>
)" + elements
           + R"(
  </PhysicalMemories>
</Memories>
)";
}

// Each external memory is 0x1000 bytes in the reservation "xip", which the surrounding elements
// must declare for the data to load.
QByteArray externalMemory(const char *id, const char *offset)
{
    return QByteArray("<ExternalMemory memoryId=\"") + id + "\" displayName=\"" + id
           + "\" description=\"exported\" size=\"0x1000\" reservationId=\"xip\" offset=\"" + offset + "\"/>\n";
}

QByteArray physicalMemory(const char *id)
{
    return QByteArray("<PhysicalMemory memoryId=\"") + id + "\" displayName=\"" + id
           + "\" description=\"on chip\" size=\"0x1000\"/>\n";
}

// The temporary folder, and the file in it, is removed when the function returns. A load failure
// is recorded as a non-fatal test failure, and default memory data is returned so the test can go
// on.
ZelDeviceMemoryData memoryDataOf(const QByteArray &xml)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("memories.kvdata"));
    kvtest::writeFile(path, xml);
    const auto loaded = loadMemories(path, false);
    EXPECT_TRUE(loaded.hasValue() && loaded.value()) << loaded.error().message().toStdString();
    return loaded.hasValue() && loaded.value() ? loaded.value()->toDeviceMemoryData() : ZelDeviceMemoryData();
}

// A device of the given part that has only memory data; every other source is empty.
std::unique_ptr<KvDcDevice> makeDevice(const QString &partId, const ZelDeviceMemoryData &data)
{
    return std::make_unique<KvDcDevice>(partId, QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, velden::config_toolkit::KvResultOrError<ZelDeviceMemoryData>(data));
}

} // namespace memtest
