/*
 * Shows a read-only HTML read-me page about the device's memories in a QTextBrowser. pageHtml
 * joins the fixed stylesheet, the model's escaped description, a list of help links and one
 * section per physical memory that has view regions. The browser never follows links itself:
 * anchorClicked goes to openLink. openLink scrolls for in-page anchors and opens only links equal
 * to one of helpLinks. It opens a help link by writing a redirect page into a private folder under
 * the runtime directory and handing that file to the desktop.
 */
#include "panels/zelmemoryreadmewidget.h"

#include "platform/kvruntimedir.h"
#include "toolkit/core/kvplainmessagebox.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvhwmemory.h"
#include "toolkit/devicedb/kvhwmemorycapabilitytext.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace velden::base_configurator {

namespace {

using config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapabilities;
using config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapability;
using config_toolkit::devicedb::viewlodra::memory::memoryCapabilityFlags;
using config_toolkit::devicedb::viewlodra::memory::memoryCapabilityToString;

// Every opened help link rewrites this same file.
const QString kRedirectFileName = QStringLiteral("open_doc.htm");

// These helpers wrap text in the classes styled by pageStart. They do not escape, so callers
// escape any text that is not markup.
QString heading(const QString &text)
{
    return QStringLiteral("<div class=\"Header\">%1</div>").arg(text);
}

QString paragraph(const QString &text)
{
    return QStringLiteral("<div class=\"Paragraph\">%1</div>").arg(text);
}

QString row(const QString &cells)
{
    return QStringLiteral("<tr>") + cells + QStringLiteral("</tr>");
}

QString headerCell(const QString &text)
{
    return QStringLiteral("<th align=\"left\"><div class=\"TableHeader\">%1</div></th>").arg(text);
}

QString leftHeaderStyleCell(const QString &text)
{
    return QStringLiteral("<td align=\"left\"><div class=\"TableHeader\">%1</div></td>").arg(text);
}

QString leftCell(const QString &text)
{
    return QStringLiteral("<td align=\"left\"><div class=\"TableCell\">%1</div></td>").arg(text);
}

QString centredCell(const QString &text)
{
    return QStringLiteral("<td align=\"center\" valign=\"middle\"><div class=\"TableCell\">%1</div></td>").arg(text);
}

QString encoded(const QUrl &url)
{
    // Fully encoded text gives openLink one form in which to compare a clicked URL with the help
    // links.
    return QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
}

QString coreText(const config_toolkit::KvDcCore &core)
{
    return core.displayName.isEmpty() ? core.name : core.displayName;
}

/// The section of one memory: heading, description, block size and the table of its windows.
QString memorySection(const ZelMemoryEditorModel::KvHwMemoryBase &memory, const QList<ZelMemoryViewRegion> &windows)
{
    // The OR over all windows decides the capability columns, so a flag no window has gets no
    // column. Windows with Readable and with Readable|Writable give two columns.
    int allCapabilities = 0;
    for (const ZelMemoryViewRegion &window : windows)
        allCapabilities |= window.capabilities;
    const QList<KvHwMemoryCapability> columns = memoryCapabilityFlags(KvHwMemoryCapabilities(allCapabilities));

    QString html = QStringLiteral("<div class=\"Header\">%1 (%2)</div>")
                       .arg(memory.name.toHtmlEscaped(), config_toolkit::formatByteSize(memory.size).toHtmlEscaped());
    html += paragraph(memory.description.toHtmlEscaped());
    // Shown only above 1. An erase size of 4096 prints "4096 bytes (0x1000)".
    if (memory.eraseSize > 1) {
        html += paragraph(ZelMemoryReadMeWidget::tr("Writable block size: %1 bytes (0x%2)")
                              .arg(QString::number(memory.eraseSize), QString::number(memory.eraseSize, 16)));
    }
    QString header = headerCell(ZelMemoryReadMeWidget::tr("Address")) + headerCell(ZelMemoryReadMeWidget::tr("Cores"));
    for (const KvHwMemoryCapability flag : columns)
        header += headerCell(memoryCapabilityToString(KvHwMemoryCapabilities(flag)).toHtmlEscaped());
    QString rows = row(header);
    for (const ZelMemoryViewRegion &window : windows) {
        // The end is inclusive: address 0x20000000 with size 0x1000 prints 20000FFF.
        const QString span = QStringLiteral("%1<br>%2-%3")
                                 .arg(window.name.toHtmlEscaped(),
                                      config_toolkit::formatNumberWithRadix(window.address, 16, 8),
                                      config_toolkit::formatNumberWithRadix(window.address + window.size - 1, 16, 8));
        QStringList cores;
        for (const config_toolkit::KvDcCore &core : window.cores)
            cores << coreText(core).toHtmlEscaped();
        QString cells = leftHeaderStyleCell(span) + leftCell(cores.join(QStringLiteral("<br>")));
        for (const KvHwMemoryCapability flag : columns)
            cells += centredCell(window.capabilities & int(flag) ? QStringLiteral("&#x2714;") : QString());
        rows += row(cells);
    }
    html += paragraph(QStringLiteral("<table>") + rows + QStringLiteral("</table>"));
    return html;
}

} // namespace

ZelMemoryReadMeWidget::ZelMemoryReadMeWidget(QWidget *parent)
    : QTextBrowser(parent)
{
    setWordWrapMode(QTextOption::WordWrap);
    setReadOnly(true);
    // With link following off, every click passes through openLink's checks. Exceptions from it
    // are logged rather than escaping the signal.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        try {
            openLink(url);
        } catch (const std::exception &error) {
            qCWarning(lcLocal).noquote() << "The link could not be opened:" << error.what();
        }
    });
}

ZelMemoryReadMeWidget::~ZelMemoryReadMeWidget() = default;

const QList<QPair<QString, QString>> &ZelMemoryReadMeWidget::helpLinks()
{
    // Built once. The paths go through tr as well, so a translation can point at its own page.
    static const QList<QPair<QString, QString>> links = {
        {tr("docs/help/llz1729018358591.html#ggt1736901453013"),
         tr("How to read the build output and associate it with the regions defined in the tool")},
        {tr("docs/help/llz1729018358591.html#rpp1736901498222"),
         tr("How to define a new region for some data buffer variable")},
        {tr("docs/help/llz1729018358591.html#xkf1736901574320"),
         tr("How to define a new region for the code and then assign code to the particular region using pragma "
            "directives")},
        {tr("docs/help/llz1729018358591.html#cje1736901636203"),
         tr("How to assign a function or variable into a custom memory section")},
        {tr("docs/help/llz1729018358591.html#ojp1736901682054"),
         tr("How to modify the linker to include a specific file into a custom memory section")},
        {tr("docs/help/llz1729018358591.html#cvw1736901707851"),
         tr("How to modify the linker to include an entire middleware library into a custom memory section")},
        {tr("docs/help/llz1729018358591.html#ywh1736901739410"),
         tr("How to re-balance the memory between the cores based on the build output")},
        {tr("docs/help/llz1729018358591.html#rjl1736901771367"),
         tr("How to switch between internal and external memory")},
    };
    return links;
}

QUrl ZelMemoryReadMeWidget::helpUrl(const QString &path)
{
    // Relative help paths resolve against index.html in the application directory.
    // "docs/help/a.html#b" becomes a file URL under that directory keeping the fragment.
    const QUrl root =
        QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("index.html")));
    return root.resolved(QUrl(path, QUrl::TolerantMode));
}

const QString &ZelMemoryReadMeWidget::pageStart()
{
    static const QString start = QStringLiteral(
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<style type=\"text/css\">\n"
        "  body {\n"
        "    font-family: \"Source Sans 3\", \"Source Sans Pro\", Arial, Helvetica, sans-serif;\n"
        "    color: #000000;\n"
        "    background-color: #FFFFFF;\n"
        "    margin: 0px;\n"
        "  }\n"
        "\n"
        "  .Header {\n"
        "    color: #0A8276;\n"
        "    background-color: white;\n"
        "    font-weight: bold;\n"
        "    font-size: 14pt;\n"
        "    margin-top: 0px;\n"
        "    margin-bottom: 14px;\n"
        "  }\n"
        "\n"
        "  .Paragraph {\n"
        "    color: #000000;\n"
        "    font-size: 12pt;\n"
        "    font-weight: normal;\n"
        "    margin-top: 4px;\n"
        "    margin-bottom: 4px;\n"
        "    margin-left: 12px;\n"
        "    margin-right: 12px;\n"
        "  }\n"
        "\n"
        "  table {\n"
        "    color: #000000;\n"
        "    background-color: #FFFFFF;\n"
        "    margin-top: 4px;\n"
        "    margin-bottom: 14px;\n"
        "    border-color: #FFFFFF;\n"
        "    border-width: 1px;\n"
        "  }\n"
        "\n"
        "  .TableHeader {\n"
        "    color: #FFFFFF;\n"
        "    background-color: #0A8276;\n"
        "    font-size: 12pt;\n"
        "    margin-top: 4px;\n"
        "    margin-bottom: 4px;\n"
        "    margin-left: 4px;\n"
        "    margin-right: 4px;\n"
        "  }\n"
        "\n"
        "  .TableCell {\n"
        "    color: #000000;\n"
        "    background-color: #DFF4F3;\n"
        "    font-size: 12pt;\n"
        "    font-weight: normal;\n"
        "    margin-top: 4px;\n"
        "    margin-bottom: 4px;\n"
        "    margin-left: 4px;\n"
        "    margin-right: 4px;\n"
        "  }\n"
        "\n"
        "</style>\n"
        "</head>\n"
        "<body>\n");
    return start;
}

QString ZelMemoryReadMeWidget::pageHtml(ZelMemoryEditorModel &model)
{
    // The description is HTML-escaped, and each link is encoded and then escaped for the
    // attribute.
    QString html = pageStart();
    html += heading(tr("Overview"));
    // Device data and the export tool's output are shown as text, never as markup.
    const QString description = model.memoryDataDescription().trimmed();
    if (!description.isEmpty())
        html += paragraph(description.toHtmlEscaped());

    html += QStringLiteral("<div class=\"Paragraph\">\n<ul>\n");
    for (const auto &[path, title] : helpLinks()) {
        html += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                    .arg(encoded(helpUrl(path)).toHtmlEscaped(),
                         title.toHtmlEscaped());
    }
    html += QStringLiteral("</ul>\n</div>\n");

    for (const ZelMemoryEditorModel::KvHwMemoryBase *memory : model.physicalMemories()) {
        const QList<ZelMemoryViewRegion> windows = model.memoryViewRegions(memory->memoryId);
        // Memories without view regions get no section.
        if (!windows.isEmpty())
            html += memorySection(*memory, windows);
    }
    html += QStringLiteral("</body></html>");
    return html;
}

void ZelMemoryReadMeWidget::buildPage(ZelMemoryEditorModel &model)
{
    setHtml(pageHtml(model));
}

void ZelMemoryReadMeWidget::openLink(const QUrl &url)
{
    const QString text = encoded(url);
    // Encoded text starting with '#' is an in-page anchor and only scrolls.
    if (text.startsWith(QLatin1Char('#'))) {
        scrollToAnchor(url.fragment());
        return;
    }
    // Only the page's own help links leave the program; a link that device data or an export
    // could have carried in is not followed.
    bool isHelpLink = false;
    // A link opens only when its encoded form equals that of one help link.
    for (const auto &link : helpLinks())
        isHelpLink = isHelpLink || encoded(helpUrl(link.first)) == text;
    if (!isHelpLink) {
        qCWarning(lcLocal).noquote() << "The read-me page does not open the link" << text;
        return;
    }
    // A failed write has already shown its message, so nothing is opened.
    if (const std::optional<QString> redirect = writeRedirectFile(url))
        QDesktopServices::openUrl(QUrl::fromLocalFile(*redirect));
}

std::optional<QString> ZelMemoryReadMeWidget::writeRedirectFile(const QUrl &url)
{
    // The folder is the executable's base name inside the runtime directory, made private. A
    // missing runtime directory, an empty base name or a failed private directory each stop here
    // with a message.
    const QString baseName = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    const auto runtime = platform::ensureRuntimeDirectory();
    const QString runtimePath = QString::fromStdString(runtime ? runtime.value() : platform::runtimeDirectoryPath());
    const auto folder = runtime && !baseName.isEmpty()
                            ? platform::ensurePrivateDirectory(QDir(runtimePath).filePath(baseName).toStdString())
                            : runtime;
    if (!runtime || baseName.isEmpty() || !folder) {
        const std::string &reason = runtime ? folder.errorMessage() : runtime.errorMessage();
        qCWarning(lcLocal).noquote() << "No private folder for the help redirect:" << QString::fromStdString(reason);
        showCriticalMessage(tr("%1/%2: Failed to create temporary directory").arg(runtimePath, baseName));
        return std::nullopt;
    }
    const QString target = QDir(QString::fromStdString(folder.value())).filePath(kRedirectFileName);

    // The page is written beside its place and renamed over it: a link planted there is
    // replaced, never followed, and a failed write leaves nothing to open.
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        showCriticalMessage(tr("%1: %2").arg(target, file.errorString()));
        return std::nullopt;
    }
    // Escaped, because the link is placed both in attributes and in text.
    const QString link = encoded(url).toHtmlEscaped();
    {
        QTextStream out(&file);
        out << "<html>\n"
            << "<head>\n"
            << QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\">\n").arg(link)
            << "</head>\n"
            << "<body>\n"
            << QStringLiteral("Redirect to <a href=\"%1\">%1</a>\n").arg(link)
            << "</body>\n"
            << "</html>\n";
        out.flush();
        // Both the stream status and the file flush are checked, so a partly written page is never
        // renamed into place.
        if (out.status() != QTextStream::Ok || !file.flush()) {
            showCriticalMessage(tr("%1: %2").arg(target, file.errorString()));
            return std::nullopt;
        }
    }
    // Auto-removal is turned off only after the rename succeeds, so a failed rename leaves the
    // temporary file for QTemporaryFile to delete.
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        showCriticalMessage(tr("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    file.setAutoRemove(false);
    return target;
}

void ZelMemoryReadMeWidget::showCriticalMessage(const QString &text)
{
    // A plain critical message box parented to this widget.
    config_toolkit::showPlainMessage(this, QMessageBox::Critical, text);
}

} // namespace velden::base_configurator
