/*
 * Reads a product links list line by line as UTF-8 into a set of display text and URL pairs.
 * Problems are logged on the development category. Only a file that fails to open is an error;
 * skipped or malformed lines never fail the load.
 */
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"

#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTextStream>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvProductLinks", text);
}

void log(const QString &message)
{
    qCDebug(lcDevelopment) << message;
}

/// Only web links are offered: a link from a library file must not open local files or run scripts.
bool isAllowedUrl(const QUrl &url, const QString &text)
{
    // An empty URL text passes, so a line like "[A]()" keeps a link with an empty URL.
    if (text.isEmpty())
        return true;
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

const QString &productLinksFileName()
{
    static const QString name = QStringLiteral("product_links.list");
    return name;
}

KvResultOrError<std::shared_ptr<KvProductLinks>> loadProductLinks(const QString &path, bool /*validate*/)
{
    KvInputFile file(path, kvinputbound::kDescription);
    if (!file.isOpen()) {
        // A file that is there but refused says why.
        const QString message = file.status() == KvInputFile::Status::Missing
                                    ? tr("Failed to open file '%1'.").arg(path)
                                    : tr("Failed to open file '%1': %2.").arg(path, file.reason());
        log(message);
        return makeErrorInfo(message);
    }
    auto record = std::make_shared<KvProductLinks>();
    QSet<QString> displayTexts;
    QSet<QString> urlTexts;
    QTextStream stream(&file.device());
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    while (stream.readLineInto(&line)) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype open = line.indexOf(QLatin1Char('['));
        // The "](" is looked for only after the first '[', so a stray "](" earlier on the line
        // does not count.
        const qsizetype middle = open < 0 ? -1 : line.indexOf(QLatin1String("]("), open);
        if (middle < 0) {
            log(tr("Illegally formatted product link line skipped (cannot find '[]'): '%1'.").arg(line));
            continue;
        }
        // The last ')' closes the URL, so a URL holding ')' stays whole and text after it is
        // dropped. Example "[A](B)": open 0, middle 2 and close 5 give display "A" and URL "B",
        // which then fails the scheme check.
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        // This also catches a missing ')': "[A](" has middle 2 and close -1.
        if (close < middle + 2) {
            log(tr("Illegally formatted product link line skipped (cannot find '()'): '%1'.").arg(line));
            continue;
        }
        const QString displayText = line.mid(open + 1, middle - open - 1);
        const QString urlText = line.mid(middle + 2, close - middle - 2);
        const QUrl url(urlText, QUrl::TolerantMode);
        if (!isAllowedUrl(url, urlText)) {
            log(tr("Illegally formatted product link line skipped (only http and https links): '%1'.").arg(line));
            continue;
        }
        // A link the set already holds is dropped silently, before the repeat checks below.
        if (!record->links.insert(KvProductLink{displayText, url}).second)
            continue;
        // Repeats of only the text or only the URL are kept and logged.
        if (displayTexts.contains(displayText))
            log(tr("Multiple product links were added with the same display text: '%1'.").arg(displayText));
        else
            displayTexts.insert(displayText);
        if (urlTexts.contains(urlText))
            log(tr("Multiple product links were added with the same URL: '%1'.").arg(urlText));
        else
            urlTexts.insert(urlText);
    }
    // A file whose lines were all skipped still succeeds, with an empty set.
    return KvResultOrError<std::shared_ptr<KvProductLinks>>(KvErrorInfo::success(), std::move(record));
}

} // namespace velden::config_toolkit::devicedb::viewstudio
