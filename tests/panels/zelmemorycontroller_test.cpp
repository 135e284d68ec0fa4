// The memory panel over the memory editor's test device: its four pages, the regions page
// shown with the memory personality, refreshes only when stale, navigation to a region, the
// region changes it sends and their failures, and the domain colours, open memories and
// detailed view in the settings.
#include "panels/zelmemorycontroller.h"

#include "panels/zelmemoryreadmewidget.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelmemoryusedtree.h"
#include "panels/zelregionstree.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/environment/environmenttestsupport.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "tests/panels/zelregionstreetestsupport.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/memory/zelmemorymodelmaker.h"

#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Tests the memory controller panel against the memory editor fixture's manager, which holds the
// enabled personalities and stored regions, records every region change sent to it and answers
// each change with a settable result. Each test gets a fresh fixture with three stored regions and
// a panel for device dev0, built only after the prompts and regions are in place. Several tests
// follow one pattern: refresh or mark the panel stale, act through its public calls, then read the
// tab widget, the regions page, the recorded changes, the prompts or a settings file.
// kMemoryLocation is the resource location whose enabled personality makes the regions page
// visible and which gotoLocation accepts.
const QString kMemoryLocation = QStringLiteral("memory[0]");

using regiontest::storedRegion;

// The helpers read state back from the panel: page titles, tab visibility and open memory rows,
// plus a marker on the read-me text so a test can tell whether a refresh rebuilt the pages.
class MemoryPanel : public ::testing::Test
{
protected:
    MemoryPanel()
    {
        // The maker is registered on the fixture's environment before any panel exists, and the
        // destructor unregisters it only after the panel is gone.
        memory::registerMemoryModelMaker(fixture.environment);
        // Errors the panel reports are recorded here, where the tests read prompts.shown.
        fixture.manager.prompts = &prompts;
        // flash holds a at 0 and sram holds b at 0 and c at 0x200, each 0x100 long; c is index 2
        // of this list, the region that gotoLocation's parameter 2 selects.
        fixture.manager.regions = QList<ZelMemoryRegion>{storedRegion(QStringLiteral("flash"), "a", 0, 0x100),
                                                         storedRegion(QStringLiteral("sram"), "b", 0, 0x100),
                                                         storedRegion(QStringLiteral("sram"), "c", 0x200, 0x100)};
        // No hardware resource categories, the fixture's manager, device dev0 and false; the later
        // tests build their extra panels with the same arguments.
        panel = std::make_unique<ZelMemoryController>(std::vector<KvHwResourceCategory>(), &fixture.manager,
                                                      QStringLiteral("dev0"), false);
    }
    ~MemoryPanel() override
    {
        // Order matters: the panel is released while the maker and the app's memory models still
        // exist.
        panel.reset();
        memory::unregisterMemoryModelMaker();
        appClearMemoryModels();
    }

    // Titles in index order, hidden tabs included, since count() and tabText() ignore visibility.
    QStringList pageTitles() const
    {
        QStringList titles;
        for (int i = 0; i < panel->infoTabs()->count(); ++i)
            titles << panel->infoTabs()->tabText(i);
        return titles;
    }
    // -1 if the read-me widget is not a page of the tab widget.
    int readMeIndex() const { return panel->infoTabs()->indexOf(panel->readMeWidget()); }
    // Whether the tab is visible, not whether it is the current tab.
    bool regionsPageShown() const { return panel->infoTabs()->isTabVisible(panel->regionsPageIndex()); }
    /// The ids of the open memory rows of the panel's regions page, sorted.
    static QStringList openMemories(const ZelMemoryController &shown)
    {
        QStringList ids;
        // Only top-level rows are read; each id comes from column 0's MemoryIdRole data.
        const ZelMemoryUsedTree *used = shown.regionsWidget()->memoryUsedTree();
        for (int i = 0; i < used->topLevelItemCount(); ++i) {
            if (used->topLevelItem(i)->isExpanded())
                ids << used->topLevelItem(i)->data(0, ZelMemoryUsedTree::MemoryIdRole).toString();
        }
        // Sorted so comparisons do not depend on row order.
        ids.sort();
        return ids;
    }
    /// Marks the read-me page so that a refresh shows by its text changing.
    void markPages() { panel->readMeWidget()->setPlainText(QStringLiteral("old")); }
    // Compares against the marker text that markPages writes.
    bool pagesRebuilt() const { return panel->readMeWidget()->toPlainText() != QLatin1String("old"); }

    // Members are built in this order and destroyed in reverse, so the environment outlives the
    // fixture and the panel is declared last.
    envtest::EnvFixture env;
    memtest::MemoryEditorFixture fixture;
    kvtest::RecordingPrompts prompts;
    std::unique_ptr<ZelMemoryController> panel;
};

} // namespace

TEST_F(MemoryPanel, FourPagesInOrderAndTheRegionsPageOnlyWithTheMemoryPersonality)
{
    EXPECT_EQ(pageTitles(), (QStringList{"Memory Regions", "Memory Address View", "Peripheral Address View",
                                         "Read Me"}));
    EXPECT_EQ(panel->infoTabs()->widget(panel->regionsPageIndex()), panel->regionsWidget());
    EXPECT_EQ(readMeIndex(), 3);
    // A new panel starts stale, so its first refreshIfStale call always builds the pages.
    EXPECT_TRUE(panel->isStale());
    EXPECT_TRUE(panel->readMeWidget()->toPlainText().isEmpty()); // empty until the first refresh

    // No personality is enabled for kMemoryLocation yet, so this refresh hides the regions page.
    panel->refreshIfStale(nullptr);
    EXPECT_FALSE(regionsPageShown());
    // Index 0 is the regions page, checked above; indices 1 to 3 stay visible.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(panel->infoTabs()->isTabVisible(i)) << i;
    EXPECT_TRUE(panel->readMeWidget()->toPlainText().contains(QStringLiteral("Overview")));

    // The memory location gets its personality: the page is back at the next refresh.
    fixture.manager.enabled.insert(kMemoryLocation);
    // Enabling the personality alone changes nothing shown until the stale panel is refreshed.
    panel->markStale();
    EXPECT_FALSE(regionsPageShown());
    panel->refreshIfStale(nullptr);
    EXPECT_TRUE(regionsPageShown());
    // The count is of the trees in the regions widget, keyed by memory id.
    EXPECT_EQ(panel->regionsWidget()->regionsTrees().size(), 4);
}

TEST_F(MemoryPanel, RefreshesOnceAfterBeingMarkedStaleAndOnlyWhenAsked)
{
    // The first refresh clears the initial stale mark; showing the panel then checks that
    // visibility alone does not trigger a rebuild.
    panel->refreshIfStale(nullptr);
    panel->resize(800, 600);
    panel->show();
    markPages();
    panel->markStale();
    // Two marks still lead to exactly one rebuild.
    panel->markStale();
    EXPECT_FALSE(pagesRebuilt()); // marking alone rebuilds nothing, shown or not
    panel->refreshIfStale(nullptr);
    EXPECT_TRUE(pagesRebuilt());
    EXPECT_FALSE(panel->isStale());
    markPages();
    // Nothing is stale now, so the marker text survives.
    panel->refreshIfStale(nullptr);
    EXPECT_FALSE(pagesRebuilt());
}

TEST_F(MemoryPanel, GotoLocationOpensTheRegionsPageAndSelectsTheRegionByIndex)
{
    fixture.manager.enabled.insert(kMemoryLocation);
    panel->refreshIfStale(nullptr);
    ZelRegionsTree *sram = panel->regionsWidget()->regionsTrees().value(QStringLiteral("sram"));
    ASSERT_NE(sram, nullptr);
    struct Case
    {
        const char *location;
        const char *param;
        bool opensRegionsPage;
        const char *selected; // the region selected in the sram tree; empty: none
    };
    // Only the exact text memory[0] opens the regions page, and the match is case sensitive as
    // Memory[0] shows; the parameter must be a whole number, so empty, word and 2abc open the page
    // but select nothing.
    const Case cases[] = {
        {"memory[0]", "2", true, "c"},   {"memory[0]", "", true, ""},    {"memory[0]", "word", true, ""},
        {"memory[0]", "2abc", true, ""}, {"uart[0]", "2", false, ""},    {"Memory[0]", "2", false, ""},
        // Gap and end rows carry no region number: -1 and unknown numbers select nothing.
        {"memory[0]", "-1", true, ""},   {"memory[0]", "99", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.location) + " " + c.param);
        // Each case starts on the read-me page with no selection or current item in any tree, so
        // nothing carries over from the previous case.
        panel->setCurrentInfoTab(readMeIndex());
        for (ZelRegionsTree *tree : panel->regionsWidget()->regionsTrees()) {
            tree->clearSelection();
            tree->setCurrentItem(nullptr);
        }
        const QString location = QString::fromLatin1(c.location);
        const QString param = QString::fromLatin1(c.param);
        const bool result = panel->gotoLocation(location, param);
        // The qualified call bypasses the override and runs the base class's gotoLocation; both
        // must return the same result for the same arguments.
        EXPECT_EQ(result, panel->ZelLocationInfoWidget::gotoLocation(location, param));
        EXPECT_EQ(panel->infoTabs()->currentIndex(), c.opensRegionsPage ? panel->regionsPageIndex() : readMeIndex());
        const QList<QTreeWidgetItem *> selected = sram->selectedItems();
        // *c.selected is false for the empty string, that is, for the cases expecting no
        // selection.
        if (*c.selected) {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(sram->regionName(selected.first()), QString::fromLatin1(c.selected));
        } else {
            EXPECT_TRUE(selected.isEmpty());
        }
    }
}

TEST_F(MemoryPanel, RegionChangesGoToTheDesignAsSentAndAreAnnounced)
{
    QSignalSpy announced(panel.get(), &ZelMemoryController::memoryDataChanged);
    // The manager reports this location as its memory location for the changes that follow.
    fixture.manager.memoryLocation = KvLocationInfo(kMemoryLocation, QStringLiteral("Memory"), {}, QString(), 0, 0,
                                                    QStringLiteral("memory"), QStringLiteral("Memory"), 1);

    // An empty update sends nothing and emits no memoryDataChanged.
    panel->updateMemoryRegions({});
    EXPECT_TRUE(fixture.manager.regionChanges.isEmpty());
    EXPECT_EQ(announced.count(), 0);

    const ZelMemoryRegion added = storedRegion(QStringLiteral("sram"), "d", 0x400, 0x10);
    // Adding sends one change for dev0 that holds just the added region.
    panel->addMemoryRegion(added);
    ASSERT_EQ(fixture.manager.regionChanges.size(), 1);
    EXPECT_EQ(fixture.manager.regionChanges.at(0).deviceId, QStringLiteral("dev0"));
    ASSERT_EQ(fixture.manager.regionChanges.at(0).regions.size(), 1);
    EXPECT_EQ(fixture.manager.regionChanges.at(0).regions.at(0).name, QStringLiteral("d"));
    EXPECT_EQ(announced.count(), 1);

    // An update sends its whole list as one change and keeps the order given: e before d.
    panel->updateMemoryRegions({storedRegion(QStringLiteral("sram"), "e", 0x500, 0x10), added});
    ASSERT_EQ(fixture.manager.regionChanges.size(), 2);
    QStringList names;
    for (const ZelMemoryRegion &r : fixture.manager.regionChanges.at(1).regions)
        names << r.name;
    EXPECT_EQ(names, (QStringList{"e", "d"}));
    EXPECT_EQ(announced.count(), 2);

    // Texts that are no chip location are skipped; what is left carries only its location.
    panel->removeMemoryRegions({QStringLiteral("memory[0].region[1]"), QStringLiteral("not a location"),
                                QStringLiteral("memory[0].region[3]")});
    ASSERT_EQ(fixture.manager.regionChanges.size(), 3);
    // Two of the three texts parse, so the change holds two regions in the order given.
    const QList<ZelMemoryRegion> removals = fixture.manager.regionChanges.at(2).regions;
    ASSERT_EQ(removals.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ZelMemoryRegion &r = removals.at(i);
        ASSERT_TRUE(r.location);
        EXPECT_EQ(r.location->locationText(), i == 0 ? QStringLiteral("memory[0].region[1]")
                                                     : QStringLiteral("memory[0].region[3]"));
        // Every field other than the location is empty.
        EXPECT_TRUE(r.memoryId.isEmpty() && r.name.isEmpty() && r.guid.isEmpty() && r.description.isEmpty()
                    && r.protection.isEmpty() && r.cores.empty());
        // The address, size and the two flag fields are checked together in one unsigned sum that
        // must be zero.
        EXPECT_EQ(r.address + r.size + std::uint64_t(r.editableFields) + std::uint64_t(r.requiredCapabilities), 0u);
    }
    EXPECT_EQ(announced.count(), 3);

    // Nothing left to remove is still one change.
    panel->removeMemoryRegions({QStringLiteral("??")});
    ASSERT_EQ(fixture.manager.regionChanges.size(), 4);
    EXPECT_TRUE(fixture.manager.regionChanges.at(3).regions.isEmpty());
    EXPECT_EQ(announced.count(), 4);
    // Successful results show no prompt; on failure, shownText tells what was shown.
    EXPECT_TRUE(prompts.shown.empty()) << prompts.shownText();
}

TEST_F(MemoryPanel, AFailedChangeIsShownAsTextAndThePagesRefreshAtOnce)
{
    // Refreshed and then marked stale, so the stale mark is already set before each failing
    // change.
    panel->refreshIfStale(nullptr);
    panel->markStale();
    // Every change now fails with this text; the expected prompt carries it wrapped by
    // foreignText, markup included.
    fixture.manager.setRegionsResult = makeErrorInfo(QStringLiteral("refused: <b>overlap</b>"));
    QSignalSpy announced(panel.get(), &ZelMemoryController::memoryDataChanged);
    const std::vector<std::function<void()>> changes = {
        [&] { panel->addMemoryRegion(storedRegion(QStringLiteral("sram"), "d", 0x400, 0x10)); },
        [&] { panel->updateMemoryRegions({storedRegion(QStringLiteral("sram"), "d", 0x400, 0x10)}); },
        [&] { panel->removeMemoryRegions({QStringLiteral("memory[0].region[0]")}); },
    };
    // Add, update and remove each give one error prompt, an immediate rebuild while the stale mark
    // stays set, and one more memoryDataChanged.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        prompts.shown.clear();
        markPages();
        changes[i]();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown.front(),
                  (kvtest::RecordingPrompts::Shown{QStringLiteral("error"),
                                                   QStringLiteral("Failed to complete memory region change."),
                                                   KvDesignFileUserPrompts::foreignText(
                                                       QStringLiteral("refused: <b>overlap</b>")),
                                                   QString()}));
        EXPECT_TRUE(pagesRebuilt());
        EXPECT_TRUE(panel->isStale()); // the refresh after a failure leaves the mark alone
        // The count grows by one per change, so failed changes are announced too.
        EXPECT_EQ(announced.count(), int(i) + 1);
    }
}

TEST_F(MemoryPanel, DomainColoursAreKeptInTheControllersSettingsGroup)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("panel.ini"));
    const QString domain = QStringLiteral("PANEL_D1");
    // A protection domain personality with domainId PANEL_D1 gives the regions page a domain to
    // colour.
    fixture.manager.addPersonality(QStringLiteral("domain[1]"), QString(), QStringLiteral("protection_domain-1.0"),
                                   {{QStringLiteral("domainId"), domain}});
    panel->refreshIfStale(nullptr);
    // The refresh assigns the domain a valid colour, which the test then overwrites through the
    // writable regionColorAssignments.
    const QColor first = panel->regionsWidget()->colorAssignments().value(domain);
    ASSERT_TRUE(first.isValid());
    panel->regionsWidget()->regionColorAssignments()[domain] = QColor(0x123456);
    {
        // Scoped so the QSettings object writes the file when it is destroyed, before the next
        // block reads it.
        QSettings settings(path, QSettings::IniFormat);
        panel->saveState(&settings);
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        // Colours are stored under ZelMemoryController/domain_color/ plus the domain id, and
        // saveState also writes a KvLocationInfoWidget group.
        EXPECT_EQ(settings.value(QStringLiteral("ZelMemoryController/domain_color/") + domain).value<QColor>(),
                  QColor(0x123456));
        EXPECT_TRUE(settings.childGroups().contains(QStringLiteral("KvLocationInfoWidget")));
        // An entry for a domain the design lacks, which restoreState must not add to the
        // assignments.
        settings.setValue(QStringLiteral("ZelMemoryController/domain_color/PANEL_GONE"), QColor(0xABCDEF));
    }

    // Another panel of the same design takes the stored colour of the domain it knows.
    ZelMemoryController other(std::vector<KvHwResourceCategory>(), &fixture.manager, QStringLiteral("dev0"), false);
    // Refreshed before restoring, so the panel already knows PANEL_D1 when the settings arrive.
    other.refreshIfStale(nullptr);
    {
        QSettings settings(path, QSettings::IniFormat);
        other.restoreState(&settings);
    }
    EXPECT_EQ(other.regionsWidget()->colorAssignments().value(domain), QColor(0x123456));
    EXPECT_FALSE(other.regionsWidget()->colorAssignments().contains(QStringLiteral("PANEL_GONE")));

    // Settings of other domains only leave the present colour as it is.
    const QString onlyOthers = folder.filePath(QStringLiteral("others.ini"));
    {
        QSettings settings(onlyOthers, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ZelMemoryController/domain_color/PANEL_GONE"), QColor(0xABCDEF));
    }
    {
        QSettings settings(onlyOthers, QSettings::IniFormat);
        other.restoreState(&settings);
    }
    // A file with no PANEL_D1 entry leaves the colour that the previous restore set.
    EXPECT_EQ(other.regionsWidget()->colorAssignments().value(domain), QColor(0x123456));
}

TEST_F(MemoryPanel, OpenMemoriesAndTheDetailedViewGoThroughTheSettingsToAPanelBuiltAnew)
{
    QTemporaryDir folder;
    // Each lambda scopes its QSettings to one call, so writes reach the file before the call
    // returns.
    const auto save = [&folder](ZelMemoryController &from, const QString &name) {
        QSettings settings(folder.filePath(name), QSettings::IniFormat);
        from.saveState(&settings);
    };
    const auto restore = [&folder](ZelMemoryController &to, const QString &name) {
        QSettings settings(folder.filePath(name), QSettings::IniFormat);
        to.restoreState(&settings);
    };
    const auto makePanel = [this] {
        return std::make_unique<ZelMemoryController>(std::vector<KvHwResourceCategory>(), &fixture.manager,
                                                     QStringLiteral("dev0"), false);
    };
    const QStringList both{QStringLiteral("flash"), QStringLiteral("sram")};

    panel->refreshIfStale(nullptr);
    ZelMemoryUsedTree *used = panel->regionsWidget()->memoryUsedTree();
    // Expands exactly the rows whose memory id is flash or sram and collapses any other row.
    for (int i = 0; i < used->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = used->topLevelItem(i);
        row->setExpanded(both.contains(row->data(0, ZelMemoryUsedTree::MemoryIdRole).toString()));
    }
    ASSERT_EQ(openMemories(*panel), both);
    // The action starts checked on a new panel, as the last check shows, so this trigger unchecks
    // it and hideDetailedView is saved as false.
    panel->regionsWidget()->hideDetailedViewAction()->trigger();
    save(*panel, QStringLiteral("first.ini"));

    // A panel not filled yet keeps what it was given, and shows it once filled.
    const std::unique_ptr<ZelMemoryController> rebuilt = makePanel();
    restore(*rebuilt, QStringLiteral("first.ini"));
    // Saving a panel that was never refreshed writes back the values it was given by restoreState.
    save(*rebuilt, QStringLiteral("second.ini"));
    {
        QSettings settings(folder.filePath(QStringLiteral("second.ini")), QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("ZelMemoryController/openMemories")).toStringList(), both);
        // The default true makes a missing key fail the check.
        EXPECT_FALSE(settings.value(QStringLiteral("ZelMemoryController/hideDetailedView"), true).toBool());
    }
    rebuilt->refreshIfStale(nullptr);
    EXPECT_EQ(openMemories(*rebuilt), both);
    EXPECT_FALSE(rebuilt->regionsWidget()->hideDetailedViewAction()->isChecked());
    const ZelRegionsTree *flash = rebuilt->regionsWidget()->regionsTrees().value(QStringLiteral("flash"));
    ASSERT_NE(flash, nullptr);
    // With the detailed view not hidden, the flash tree's first view column is visible.
    EXPECT_FALSE(flash->header()->isSectionHidden(flash->firstViewColumn()));

    // A filled panel opens and closes its rows at once.
    {
        // Settings written by hand with only openMemories set to sram.
        QSettings settings(folder.filePath(QStringLiteral("sram.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ZelMemoryController/openMemories"), QStringList{QStringLiteral("sram")});
    }
    // Restoring into a filled panel closes flash and opens sram without a refresh; the detailed
    // view is unchanged because its key is absent.
    restore(*rebuilt, QStringLiteral("sram.ini"));
    EXPECT_EQ(openMemories(*rebuilt), QStringList{QStringLiteral("sram")});
    EXPECT_FALSE(rebuilt->regionsWidget()->hideDetailedViewAction()->isChecked());

    // Settings without the values leave a new panel as built: rows closed, view columns hidden.
    const std::unique_ptr<ZelMemoryController> plain = makePanel();
    // empty.ini is never written, so restoreState finds neither key.
    restore(*plain, QStringLiteral("empty.ini"));
    plain->refreshIfStale(nullptr);
    EXPECT_TRUE(openMemories(*plain).isEmpty());
    EXPECT_TRUE(plain->regionsWidget()->hideDetailedViewAction()->isChecked());
}
