/*
 * Checks how an asset instance turns the "codegen_license_template_file" member of its
 * "configurator_support" properties into an absolute path to a licence template. The test asset's
 * folder is a temporary directory, and its properties are parsed from a JSON string. Each table
 * row gives the properties, the expected path relative to the asset folder, and the expected error
 * if there is one. In that error text %1 is replaced by the absolute form of the named path.
 */
#include "tests/core/kvcoretestsupport.h"
#include "toolkit/core/ikvassetinstance.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// An asset over a folder and the members of its "props.json".
class PropsAsset : public IKvAssetInstance
{
public:
    // Text that is not a JSON object parses to an empty object, so every property then reads as
    // undefined.
    PropsAsset(const QString &folder, const QByteArray &props)
        : m_folder(folder)
        , m_properties(QJsonDocument::fromJson(props).object())
    {
    }
    QDir directory() const override { return QDir(m_folder); }
    QJsonValue property(const QString &name) const override { return m_properties.value(name); }

private:
    QString m_folder;
    QJsonObject m_properties;
};

} // namespace

TEST(IKvAssetInstance, CodegenLicenseTemplateFromProperties)
{
    QTemporaryDir dir;
    const QString asset = dir.filePath(q("asset"));
    kvtest::writeFile(asset + q("/lic/header.txt"), "/* licence */");
    kvtest::writeFile(dir.filePath(q("outside.txt")), "secret");
    // The link's own path lies inside the asset folder while its target lies outside; only
    // resolving the link shows the escape.
    ASSERT_TRUE(QFile::link(dir.filePath(q("outside.txt")), asset + q("/lic/link.txt")));

    struct Case
    {
        const char *label;
        const char *props;
        const char *path;  // relative to the asset folder; empty: no file
        const char *error; // %1 = the absolute path named
        // Empty by default, so rows that expect no error need not name a path.
        const char *named = "";
    };
    const Case cases[] = {
        {"found", R"({"configurator_support": {"codegen_license_template_file": "lic/header.txt"}})",
         "lic/header.txt", ""},
        {"no member", R"({"configurator_support": {}})", "", ""},
        {"no properties", "{}", "", ""},
        {"support is no object", R"({"configurator_support": "x"})", "", ""},
        {"name is no string", R"({"configurator_support": {"codegen_license_template_file": 3}})", "", ""},
        {"empty name", R"({"configurator_support": {"codegen_license_template_file": ""}})", "",
         "Empty license template file specified in asset's prop.json"},
        {"missing file", R"({"configurator_support": {"codegen_license_template_file": "nope.txt"}})", "",
         "License template file '%1' specified in asset's prop.json does not exist", "nope.txt"},
        {"outside the asset", R"({"configurator_support": {"codegen_license_template_file": "../outside.txt"}})", "",
         "License template file '%1' specified in asset's prop.json is outside the asset folder", "../outside.txt"},
        {"link leading outside", R"({"configurator_support": {"codegen_license_template_file": "lic/link.txt"}})", "",
         "License template file '%1' specified in asset's prop.json is outside the asset folder", "lic/link.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const PropsAsset instance(asset, c.props);
        QList<KvAssetMessage> errors;
        const QString result = instance.codegenLicenseTemplate(errors);
        // An empty expected path means no result: e.g. the "no member" and "support is no object"
        // rows must yield an empty string and no message.
        EXPECT_EQ(result, *c.path ? QDir(asset).absoluteFilePath(q(c.path)) : QString());
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].severity, 4);
            // The expected text uses the path joined to the asset folder, not a link's target, so
            // the "link leading outside" row names <asset>/lic/link.txt.
            EXPECT_EQ(errors[0].text, q(c.error).replace(q("%1"), QFileInfo(QDir(asset), q(c.named)).absoluteFilePath()));
        } else {
            EXPECT_TRUE(errors.isEmpty());
        }
    }
}
