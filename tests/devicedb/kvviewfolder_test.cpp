/*
 * Tests how a part's view folder is chosen among plain and versioned sibling folders, and also
 * covers the shared view.xml file name and base-view creation. Each table case builds a temporary
 * part folder, writing view.xml into some subfolders and leaving others empty. It then calls
 * findViewFolder with a view name and a maximum version. The test compares either the chosen
 * folder's absolute path or the error text after path substitution. createBaseView is checked to
 * return a view only once a plain base folder holds view.xml.
 */
#include "tests/common/testutils.h"
#include "toolkit/devicedb/kvviewfolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;

namespace {

// One lookup scenario. The withViewXml folders get a view.xml and the withoutViewXml folders are
// created empty, so a case can show that the folder's existence alone does not make it a
// candidate.
struct FolderCase
{
    const char *name;
    QStringList withViewXml;
    QStringList withoutViewXml;
    const char *viewName;
    KvVersion maxVersion;
    const char *expectedFolder; // empty: the lookup fails
    const char *expectedError;  // "%1" is the chosen folder's path, "%2" the part folder's
};

class FindViewFolder : public testing::TestWithParam<FolderCase>
{
};

TEST_P(FindViewFolder, PicksTheNewestSupportedFolderHoldingViewXml)
{
    const FolderCase &c = GetParam();
    QTemporaryDir dir;
    const QDir part(dir.path());
    for (const QString &folder : c.withViewXml)
        kvtest::writeFile(part.filePath(folder + QStringLiteral("/view.xml")), "<View/>");
    for (const QString &folder : c.withoutViewXml)
        part.mkpath(folder);

    const KvResultOrError<QDir> found = findViewFolder(part, QString::fromLatin1(c.viewName), c.maxVersion);
    // An empty expectedFolder selects the failure branch, where the error code must be -1 and no
    // value may be present.
    if (QByteArray(c.expectedFolder).isEmpty()) {
        ASSERT_TRUE(found.isError());
        EXPECT_EQ(found.error().code(), -1);
        EXPECT_FALSE(found.hasValue());
        // Only NewestWithoutViewXmlFails uses %1, and the folder it names is studio_5.0, so that
        // path is fixed here rather than stored in the table.
        const QString error = QString::fromLatin1(c.expectedError)
                                  .replace(QLatin1String("%2"), part.absolutePath())
                                  .replace(QLatin1String("%1"), part.absoluteFilePath(QStringLiteral("studio_5.0")));
        EXPECT_EQ(found.error().message(), error);
    } else {
        ASSERT_FALSE(found.isError()) << found.error().message().toStdString();
        EXPECT_EQ(found.value().absolutePath(), part.absoluteFilePath(QString::fromLatin1(c.expectedFolder)));
    }
}

// Traced rules: with maximum 5, studio_5.1 beats plain studio. studio_5.9.1 is accepted, so only
// the major number is held against the maximum. studio_6.0 is skipped. A single-number suffix
// (studio_5) and a differently cased name (Studio) are not candidates. studio_1.0.0 ranks above
// studio_1.0. When the newest candidate, studio_5.0, lacks view.xml, the lookup fails instead of
// falling back to plain studio. With maximum 0, base_1.0 is too new.
const FolderCase kFolderCases[] = {
    {"VersionedBeatsPlain", {"studio", "studio_5.1"}, {}, "studio", KvVersion(5), "studio_5.1", ""},
    {"PlainAlone", {"studio"}, {}, "studio", KvVersion(5), "studio", ""},
    {"TooNewOnly", {"studio_6.0"}, {}, "studio", KvVersion(5), "",
     "Did not find a supported version of 'studio' under '%2'."},
    {"MajorOnlyCompared", {"studio", "studio_5.9.1"}, {}, "studio", KvVersion(5), "studio_5.9.1", ""},
    {"SingleNumberAndOtherCaseAreNoCandidates", {"studio_5", "Studio"}, {}, "studio", KvVersion(5), "",
     "Did not find a supported version of 'studio' under '%2'."},
    {"NewestWithoutViewXmlFails", {"studio"}, {"studio_5.0"}, "studio", KvVersion(5), "",
     "No view.xml file found in view folder. %1"},
    {"ThreePartsNewerThanTwo", {"studio_1.0", "studio_1.0.0"}, {}, "studio", KvVersion(5), "studio_1.0.0", ""},
    {"TooNewSkipped", {"studio_4.2", "studio_6.0"}, {}, "studio", KvVersion(5), "studio_4.2", ""},
    {"BaseOnlyPlainOrZero", {"base_1.0"}, {}, "base", KvVersion(0), "",
     "Did not find a supported version of 'base' under '%2'."},
    {"BasePlain", {"base", "base_1.0"}, {}, "base", KvVersion(0), "base", ""},
    {"ModuleMaximumOne", {"module_1.3", "module_2.0"}, {}, "module", KvVersion(1), "module_1.3", ""},
};

// The name generator labels each instantiation with the case name, so a failing case is reported
// by its scenario.
INSTANTIATE_TEST_SUITE_P(Cases, FindViewFolder, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

TEST(ViewXmlFileName, IsOneSharedConstant)
{
    EXPECT_EQ(viewXmlFileName(), QStringLiteral("view.xml"));
    // Comparing addresses checks that every call returns a reference to one and the same object.
    EXPECT_EQ(&viewXmlFileName(), &viewXmlFileName());
}

// No base folder gives null, and a versioned base_1.0 alone still gives null even with validation
// on. Only a plain base/view.xml yields a view, and that view keeps the folder path and the
// nextView pointer it was given.
TEST(CreateBaseView, OnlyWherePartHasBaseFolder)
{
    QTemporaryDir dir;
    const QDir part(dir.path());
    EXPECT_EQ(createBaseView(part.absolutePath(), nullptr, false), nullptr);

    kvtest::writeFile(part.filePath(QStringLiteral("base_1.0/view.xml")), "<View/>");
    EXPECT_EQ(createBaseView(part.absolutePath(), nullptr, true), nullptr);

    kvtest::writeFile(part.filePath(QStringLiteral("base/view.xml")), "<View/>");
    int next = 0;
    const auto view = createBaseView(part.absolutePath(), &next, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewFolder, part.absoluteFilePath(QStringLiteral("base")));
    EXPECT_EQ(view->nextView, &next);
}

} // namespace
