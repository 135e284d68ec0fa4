#pragma once

// A tool of the tools database whose one program is a script that records how it was started.

#include "query/api/program.h"
#include "query/api/tool.h"
#include "query/core/tooldb.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <memory>

namespace sharedtest {

/// Writes its own path and every argument, one per line, to argv.out beside itself.
inline const char *recordingScript()
{
    return "#!/bin/sh\n"
           "out=\"$(dirname \"$0\")/argv.out\"\n"
           "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
           "mv \"$out.tmp\" \"$out\"\n";
}

/// The tool <name> in <root>/<name>/ with the program (id and short name alike) running the
/// recording script; added to a tools database of its own.
struct RecordingTool
{
    RecordingTool(const QString &root, const QString &toolName, const QString &programId)
    {
        folder = QDir(root).filePath(toolName);
        script = folder + QStringLiteral("/run.sh");
        kvtest::writeFile(script, recordingScript());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        tool = std::make_shared<tessaly::zel::zelqueryapi::Tool>(toolName + QStringLiteral("-id"), toolName,
                                                                  QDir(folder));
        tessaly::zel::zelqueryapi::Program program(tool, programId, programId, QStringLiteral("run.sh"),
                                                   QStringLiteral("none"));
        program.setShortName(programId);
        tool->addProgram(program);
        db = std::make_shared<tessaly::zel::zelqueryapi::ToolDb>();
        db->addTool(tool);
    }

    /// The lines the script recorded; empty when it did not run within the time.
    QStringList waitForArgv(int timeoutMs = 20000) const
    {
        const QString out = folder + QStringLiteral("/argv.out");
        if (!QTest::qWaitFor([&] { return QFile::exists(out); }, timeoutMs))
            return {};
        QStringList lines = QString::fromUtf8(kvtest::readFile(out)).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QString folder;
    QString script;
    std::shared_ptr<tessaly::zel::zelqueryapi::Tool> tool;
    std::shared_ptr<tessaly::zel::zelqueryapi::ToolDb> db;
};

} // namespace sharedtest
