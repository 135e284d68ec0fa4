/*
 * Tests KvDcModule, which answers for one part from the part folder's own module view, with the
 * parent folder's view linked behind it. ModuleViews writes view.xml files into a temporary tree
 * and then builds the parent view for "fam", the head view for "fam/part" linked to it, and the
 * module over the head. All write calls must come before module(), because the views are created
 * from whatever files exist at that moment. The cases check that only the head view's components
 * and parameters count, how PartAvailability and Next_Best_Alt_Part decide availability, and that
 * getComponents hands out copies.
 */
#include "toolkit/devicedb/kvdcmodule.h"

#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "toolkit/devicedb/kvmoduleview.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velden::config_toolkit::devicedb;
using kvdevicedbtest::viewXml;

namespace {

/// A module part folder with a parent folder; each may have a module view.
class ModuleViews
{
public:
    // Writes "<folder>/module/view.xml" with a Module element fixed to name M and package P;
    // `module` goes inside that element and `rest` (such as a Parameters list) follows it in the
    // view body. Writing the same folder twice replaces its file.
    void write(const char *folder, const QByteArray &module, const QByteArray &rest = QByteArray())
    {
        kvtest::writeFile(m_dir.filePath(QString::fromLatin1(folder)) + QStringLiteral("/module/view.xml"),
                          viewXml(R"(<Module name="M" package="P" layout="GRID" x="1" y="1">)" + module + "</Module>"
                                      + rest,
                                  "kvmoduleview_v1"));
    }
    // Each call rebuilds the parent view, head view and module, so a reference returned by an
    // earlier call must not be used afterwards.
    KvDcModule &module()
    {
        m_parent = viewmodule::createModuleView(m_dir.filePath(QStringLiteral("fam")), nullptr, false);
        m_head = viewmodule::createModuleView(m_dir.filePath(QStringLiteral("fam/part")), m_parent.get(), false);
        // When createModuleView gives no head view, the module is built with a null view, which is
        // the case the first test checks.
        m_module = std::make_unique<KvDcModule>(QStringLiteral("M"), QDir(m_dir.filePath(QStringLiteral("fam/part"))),
                                                m_head ? m_head.get() : nullptr);
        return *m_module;
    }

private:
    // The fields are destroyed in reverse order: the module goes before the views it points to,
    // and the views go before the directory that holds their files.
    QTemporaryDir m_dir;
    std::unique_ptr<viewmodule::KvModuleView> m_parent;
    std::unique_ptr<viewmodule::KvModuleView> m_head;
    std::unique_ptr<KvDcModule> m_module;
};

QByteArray params(const QByteArray &entries)
{
    return "<Parameters>" + entries + "</Parameters>";
}

} // namespace

// Nothing is written, so there is no view file at all: the part offers nothing and counts as
// deprecated.
TEST(KvDcModule, WithoutViewNothingIsOffered)
{
    ModuleViews views;
    KvDcModule &module = views.module();
    EXPECT_TRUE(module.getComponents().empty());
    EXPECT_TRUE(module.getParameters().empty());
    EXPECT_FALSE(module.isAvailable());
    EXPECT_TRUE(module.isDeprecated());
    EXPECT_TRUE(module.getNextBestAlternative().isEmpty());
}

// The parent view has a component and a Family parameter, but the result holds just the head's one
// parameter and no components.
TEST(KvDcModule, OnlyTheHeadViewCounts)
{
    ModuleViews views;
    views.write("fam/part", "", params(R"(<Param name="PartAvailability" value="Active"/>)"));
    views.write("fam", R"(<Component name="c" partNumber="D"/>)", params(R"(<Param name="Family" value="x"/>)"));
    KvDcModule &module = views.module();
    EXPECT_TRUE(module.getComponents().empty());
    EXPECT_EQ(module.getParameters().size(), 1u);
    EXPECT_TRUE(module.isAvailable());
}

// HIDDEN makes a part unavailable without deprecating it, and naming an alternative deprecates
// even an Active part.
TEST(KvDcModule, Availability)
{
    struct Case
    {
        const char *name;
        QByteArray parameters;
        bool available;
        bool deprecated;
        const char *alternative;
    };
    const std::vector<Case> cases = {
        {"active", R"(<Param name="PartAvailability" value="Active"/>)", true, false, ""},
        {"hidden", R"(<Param name="PartAvailability" value="HIDDEN"/>)", false, false, ""},
        {"obsolete", R"(<Param name="PartAvailability" value="Obsolete"/>)", false, true, ""},
        {"alternative", R"(<Param name="PartAvailability" value="Active"/><Param name="Next_Best_Alt_Part" value="N"/>)",
         false, true, "N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModuleViews views;
        views.write("fam/part", "", params(c.parameters));
        KvDcModule &module = views.module();
        EXPECT_EQ(module.isAvailable(), c.available);
        EXPECT_EQ(module.isDeprecated(), c.deprecated);
        EXPECT_EQ(module.getNextBestAlternative(), QString::fromLatin1(c.alternative));
    }
}

TEST(KvDcModule, ComponentsAreCopiesInDocumentOrder)
{
    ModuleViews views;
    views.write("fam/part", R"(<Component name="c" partNumber="D1"/><Component name="c" partNumber="D2"/>)");
    KvDcModule &module = views.module();
    std::vector<viewmodule::KvModuleComponent> components = module.getComponents();
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0].partNumber, QStringLiteral("D1"));
    EXPECT_EQ(components[1].partNumber, QStringLiteral("D2"));
    // Clearing the returned vector leaves the module's own list at two, which shows getComponents
    // returns a copy.
    components.clear();
    EXPECT_EQ(module.getComponents().size(), 2u);
}
