/*
 * Writes and maintains files around code generation. The sentinel writer puts a .timestamp file in
 * the output folder, holding a boxed header comment with the given lines and the licence text. The
 * other functions save generated content and create its parent folders, create folders, and delete
 * listed files. Each of them reports failure as a KvErrorInfo with a translated message. The
 * licence text comes from the first readable project template found for the source, after year
 * expansion, or else from the built-in template with the current year.
 */
#include "toolkit/codegen/kvgeneratedfilewriter.h"

#include "toolkit/codegen/kvcodewriterelements.h"
#include "toolkit/codegen/kvcodewriterfile.h"
#include "toolkit/codegen/kvcodewritertexthelpers.h"
#include "toolkit/core/kvcheckedwriter.h"
#include "toolkit/core/kvfileutils.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/environment/kvappaccessors.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QSet>

namespace velden::config_toolkit::codegen {

namespace {

QString translate(const char *text)
{
    // All messages here share the translation context "KvGeneratedFileWriter".
    return QCoreApplication::translate("KvGeneratedFileWriter", text);
}

} // namespace

KvErrorInfo writeGeneratedFile(const QString &directory, const QStringList &lines, const QString &licenseSource,
                               const QString &baseName)
{
    const QString fileName = baseName + QLatin1String(".timestamp");
    // Example: base name "gen" in folder "out" gives "out/gen.timestamp".
    const QString path = QDir(directory).filePath(fileName);
    // The folder owns the sentinel and is never a link (nor made through one); a base name that
    // leads out of it ("../") or a link at the sentinel is refused by the checked writer.
    if (QFileInfo(QDir::cleanPath(directory)).isSymLink())
        return makeErrorInfo(translate("Cannot write %1: the folder %2 is a link.").arg(path, directory));
    const KvErrorInfo created = createDirectory(directory);
    if (created.isError())
        return created;
    // Blank entries in lines are dropped. The comment is rendered as a header comment at level 0
    // and written as UTF-8.
    const std::unique_ptr<KvCodeWriterComment> comment =
        makeFileComment(fileName, QStringLiteral("Sentinel file for determining if generated source is up to date."),
                        prefixLines(lines, QString()), true, licenseHeaderText(licenseSource));
    return writeCheckedFile(directory, path, comment->headerText(0).toUtf8());
}

KvErrorInfo writeGeneratedFile(const QString &directory, const QStringList &lines, const QString &baseName)
{
    // An empty licence source makes licenseHeaderText use the built-in template.
    return writeGeneratedFile(directory, lines, QString(), baseName);
}

KvErrorInfo saveGeneratedFile(const QByteArray &content, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return makeErrorInfo(translate("Failed to create directory: %1").arg(folder));
    const KvResultOrError<bool> result = writeFileIfChanged(path, content);
    // Success is logged; either way the result's code and message are copied into the returned
    // error info.
    if (result.error().isSuccess())
        qCInfo(lcLocal).noquote() << QStringLiteral("Successfully saved file %1.").arg(path);
    return KvErrorInfo(result.error().code(), result.error().message());
}

KvErrorInfo createDirectory(const QString &path)
{
    // mkpath returns true for a folder that already exists, so repeated calls succeed.
    if (QDir().mkpath(path))
        return KvErrorInfo::success();
    return makeErrorInfo(translate("Unable to create directory."));
}

KvErrorInfo deleteFiles(QStringList files, QDir directory)
{
    QString failures;
    for (const QString &name : std::as_const(files)) {
        // A name counts as failed only when removal fails and the file is still there, so names
        // already gone are no error.
        if (!directory.remove(name) && directory.exists(name))
            failures += translate("Failed to delete %1\n").arg(name);
    }
    if (failures.isEmpty())
        return KvErrorInfo::success();
    // Each failure ends with a line feed; trimming removes the last one, so two failures give two
    // lines with no trailing break.
    return makeErrorInfo(failures.trimmed());
}

QString licenseHeaderText(const QString &licenseSource)
{
    QString result;
    if (!licenseSource.isEmpty()) {
        const QSet<QString> found = appCodegenLicenseTemplates(licenseSource);
        // QSet has no defined order, so when several templates are found, which one is tried first
        // is not fixed.
        const QStringList paths(found.cbegin(), found.cend());
        if (paths.size() > 1)
            qCWarning(lcLocal) << QStringLiteral("Multiple license templates found - %1").arg(paths.join(QLatin1String(", ")));
        for (const QString &path : paths) {
            const QString text = readTextFile(path);
            // An empty or unreadable template is logged and the next is tried; the first with text
            // ends the search.
            if (!text.isEmpty()) {
                result = expandLicenseTemplate(text);
                break;
            }
            qCWarning(lcLocal) << QStringLiteral("Failed to open/read license template file '%1'").arg(path);
        }
    }
    // Also reached when the chosen template expands to empty text; the remaining templates are not
    // tried then.
    if (result.isEmpty())
        result = defaultLicenseTemplate().arg(QString::number(QDate::currentDate().year()));
    return result;
}

const QString &defaultLicenseTemplate()
{
    // Built once on the first call; %1 is the year, which licenseHeaderText fills in.
    static const QString text = QStringLiteral(
        "Copyright %1 Tessaly Technologies AG, or an affiliate of\n"
        "Tessaly Technologies AG.\n"
        "SPDX-License-Identifier: Apache-2.0\n"
        "\n"
        "Licensed under the Apache License, Version 2.0 (the \"License\");\n"
        "you may not use this file except in compliance with the License.\n"
        "You may obtain a copy of the License at\n"
        "\n"
        "    http://www.apache.org/licenses/LICENSE-2.0\n"
        "\n"
        "Unless required by applicable law or agreed to in writing, software\n"
        "distributed under the License is distributed on an \"AS IS\" BASIS,\n"
        "WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.\n"
        "See the License for the specific language governing permissions and\n"
        "limitations under the License.\n");
    return text;
}

QString expandLicenseTemplate(const QString &templateText)
{
    QString text = templateText;
    // Every "%YEAR" becomes the four-digit current year before the comment lines are stripped.
    text.replace(QLatin1String("%YEAR"), QDate::currentDate().toString(QStringLiteral("yyyy")));
    // "#" lines are notes for the template's maintainers.
    return stripCommentLines(text);
}

} // namespace velden::config_toolkit::codegen
