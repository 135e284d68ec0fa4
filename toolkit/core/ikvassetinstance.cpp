/*
 * Resolves the licence template file named in an asset's props into an absolute path that must lie
 * inside the asset's folder. Each rejection is recorded once in the caller's error list.
 */
#include "toolkit/core/ikvassetinstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>

namespace velden::config_toolkit {

namespace {

constexpr int kSeverityError = 4;

// Appends only when no error with the same text is listed yet, so asking the same asset again does
// not pile up duplicates.
void addError(QList<KvAssetMessage> &errors, const QString &text)
{
    for (const KvAssetMessage &message : errors) {
        if (message.severity == kSeverityError && message.text == text)
            return;
    }
    errors.append({kSeverityError, text});
}

QString tr(const char *text)
{
    return QCoreApplication::translate("IKvAssetInstance", text);
}

} // namespace

IKvAssetInstance::~IKvAssetInstance() = default;

QString IKvAssetInstance::codegenLicenseTemplate(QList<KvAssetMessage> &errors) const
{
    const QJsonValue support = property(QStringLiteral("configurator_support"));
    // A missing or non-object member means the asset names no template and is not reported; only a
    // present but empty name, or an unusable file, is an error.
    if (!support.isObject())
        return {};
    const QJsonValue member = support.toObject().value(QStringLiteral("codegen_license_template_file"));
    if (!member.isString())
        return {};
    const QString name = member.toString();
    if (name.isEmpty()) {
        addError(errors, tr("Empty license template file specified in asset's prop.json"));
        return {};
    }
    const QFileInfo file(directory().absoluteFilePath(name));
    const QString path = file.absoluteFilePath();
    if (!file.exists()) {
        addError(errors, tr("License template file '%1' specified in asset's prop.json does not exist").arg(path));
        return {};
    }
    // The name comes from a downloaded asset: it must not lead out of the asset's folder.
    const QString root = QDir(directory().canonicalPath()).absolutePath();
    const QString canonical = file.canonicalFilePath();
    // Canonical paths resolve links and "..": with root /assets/a, the name "../b/t.txt" becomes
    // /assets/b/t.txt, which lacks the "/assets/a/" prefix and is refused. An empty root, from a
    // folder that cannot be resolved, refuses every name.
    if (root.isEmpty() || !canonical.startsWith(root + QLatin1Char('/'))) {
        addError(errors, tr("License template file '%1' specified in asset's prop.json is outside the asset folder")
                             .arg(path));
        return {};
    }
    if (!file.isReadable()) {
        addError(errors, tr("License template file '%1' specified in asset's prop.json is not readable").arg(path));
        return {};
    }
    // Answers the absolute path, not the canonical one, so a link inside the folder keeps its own
    // name.
    return path;
}

} // namespace velden::config_toolkit
