// Arbitrary URL text through the mirror folder names of asset repositories: every name
// accepted is one relative path that, joined to a mirror folder, stays inside it.

#include "query/core/content/mirrorpaths.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Relative, no empty, "." or ".." part, no backslash or control character, and the joined
// path cleans to a place below the folder.
void checkInside(const QString &relative, int parts)
{
    if (relative.isEmpty())
        return;
    check(!QDir::isAbsolutePath(relative));
    const QStringList pieces = relative.split(QLatin1Char('/'));
    check(pieces.size() == parts);
    for (const QString &piece : pieces) {
        check(!piece.isEmpty() && piece != QLatin1String(".") && piece != QLatin1String(".."));
        check(!piece.contains(QLatin1String("..")));
        for (const QChar c : piece)
            check(c != QLatin1Char('\\') && c.category() != QChar::Other_Control);
    }
    const QString base = QStringLiteral("/mirror/git");
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relative);
    check(joined.startsWith(base + QLatin1Char('/')) && joined.size() > base.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QUrl &url : {QUrl(text), QUrl(text, QUrl::StrictMode), QUrl::fromUserInput(text)}) {
        const QString local = localContentRepoPath(url);
        checkInside(local, 2);
        if (!local.isEmpty())
            check(local.section(QLatin1Char('/'), 0, 0).size() == 40 && local.endsWith(QLatin1String(".git")));
        checkInside(offlineDirectoryName(url), 1);
    }
    return 0;
}
