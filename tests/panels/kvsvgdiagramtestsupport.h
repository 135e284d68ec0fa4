#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace svgdiagramtest {

/// The bytes of a file of tests/fixtures/diagrams; empty when it cannot be read.
inline std::string diagramFixture(const char *name)
{
    QFile file(QStringLiteral(KV_FIXTURES_DIR "/diagrams/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

} // namespace svgdiagramtest
