// The launcher's tool records: arbitrary bytes, split at NUL bytes into several
// record files, matched against a fixed executable path.
#include "toolkit/windows/analyticssession.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using tessaly::zel::analytics::AnalyticsSession;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> records = input.split('\0');
    for (const QString &executable :
         {QStringLiteral("/opt/tools_5.50/pinwright/pinwright"), QStringLiteral("/a/b"), QString()}) {
        const QString id = AnalyticsSession::findToolIdInRecords(records, executable, QStringLiteral("pinwright"));
        // An identifier always names the tool (a record may set an empty one).
        if (!id.isEmpty() && !id.endsWith(QStringLiteral("pinwright")))
            std::abort();
    }
    const QString version = QString::fromUtf8(input.left(64));
    const QString text = AnalyticsSession::versionText(version);
    if (text.count(QLatin1Char('.')) > 2 || AnalyticsSession::numericVersion(text) < 0)
        std::abort();
    return 0;
}
