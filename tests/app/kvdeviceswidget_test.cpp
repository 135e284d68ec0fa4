// The device tabs of the window over the stand-in back end: the saved device selection,
// the reasons for an empty central area, and the update in place or full rebuild when
// the back end reports changed locations.

#include "tests/app/kvapptestsupport.h"

#include "app/kvlocationsignaturecache.h"
#include "toolkit/design/izeldesignfiledevicemodifier.h"
#include "toolkit/core/kvappsettings.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

class DeviceTabs : public WindowRoadTest
{
protected:
    static void saveSelection(const QString &deviceId)
    {
        // The selection lives in the native settings store under the widget's key, and is shared
        // across the loop's cases.
        const auto store = KvAppSettings::nativeStore();
        store->setValue(QStringLiteral("KvDevicesWidget/currentSelection"), deviceId);
    }
    static QString savedSelection()
    {
        return KvAppSettings::nativeStore()->value(QStringLiteral("KvDevicesWidget/currentSelection")).toString();
    }
};

TEST_F(DeviceTabs, SavedSelectionIsRestoredAndAVanishedIdLeavesTheFirstTab)
{
    const struct
    {
        const char *saved;
        int current;
    } cases[] = {{"dev1", 1}, {"devX", 0}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        saveSelection(QString::fromLatin1(c.saved));
        // The spy is made before the load, so it counts every emission of the rebuild.
        QSignalSpy selections(tabs(), &KvDevicesWidget::selectionChanged);
        ASSERT_TRUE(m_window->loadFile(m_suite->designPath(QStringLiteral("two-devices.velden"))));
        ASSERT_EQ(tabs()->tabWidget()->count(), 2);
        // The tab title is the part number followed by the device's index in brackets.
        EXPECT_EQ(tabs()->tabWidget()->tabText(0), QStringLiteral("VM0S32-QFN32 (0)"));
        EXPECT_EQ(tabs()->tabDevice(1), QStringLiteral("dev1"));
        EXPECT_EQ(tabs()->tabWidget()->currentIndex(), c.current);
        EXPECT_EQ(selections.count(), 1) << "one selection change, at the end of the rebuild";
        // One signature set is kept for each of the two devices.
        EXPECT_EQ(m_window->locationSignatures().size(), 2u);
        m_window->closeAction->trigger();
        ASSERT_TRUE(m_manager->fileName().isEmpty());
        // Closing stores the id of the tab current at that moment. In the "devX" case this
        // overwrites the stale id with "dev0".
        EXPECT_EQ(savedSelection(), QStringLiteral("dev%1").arg(c.current)) << "saved when the tabs go";
    }
}

TEST_F(DeviceTabs, SwitchingTabsWhileInactiveEmitsNothing)
{
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath(QStringLiteral("two-devices.velden"))));
    // While inactive, tab switches change the index but emit no selectionChanged.
    tabs()->setActive(false);
    QSignalSpy selections(tabs(), &KvDevicesWidget::selectionChanged);
    tabs()->tabWidget()->setCurrentIndex(1);
    EXPECT_EQ(selections.count(), 0);
    tabs()->setActive(true);
    tabs()->tabWidget()->setCurrentIndex(0);
    // Once active again, the switch back to tab 0 emits at least once.
    EXPECT_GE(selections.count(), 1);
}

TEST_F(DeviceTabs, ParameterOnlyChangeUpdatesInPlaceAndANewLocationRebuildsAll)
{
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath()));
    // A QPointer becomes null if the page is deleted, so the later comparisons cannot read a
    // dangling address.
    const QPointer<QWidget> page = tabs()->tabWidget()->widget(0);
    ASSERT_TRUE(page);

    // The reported keys give the same signature as the one kept, so the page is updated in place.
    emit m_manager->locationChanged(QStringLiteral("dev0"), {QStringLiteral("uart[0]")});
    EXPECT_EQ(tabs()->tabWidget()->widget(0), page.data()) << "same signature: the tab stays";

    // The tabs were built before the back end added a location of the device.
    const QString added = *m_window->deviceLocationKeys.at(QStringLiteral("dev0")).begin();
    // Dropping one key makes the kept signature differ from what the back end now lists. The next
    // report therefore rebuilds every tab and records the key again, exactly once.
    m_window->deviceLocationKeys[QStringLiteral("dev0")].erase(added);
    emit m_manager->locationChanged(QStringLiteral("dev0"), {QStringLiteral("uart[0]")});
    EXPECT_NE(tabs()->tabWidget()->widget(0), page.data()) << "changed signature: every tab rebuilt";
    EXPECT_EQ(m_window->locationSignatures().at(QStringLiteral("dev0")).count(added), 1u);
}

TEST_F(DeviceTabs, KeptSignaturesAreThoseOfANewModel)
{
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath(QStringLiteral("two-devices.velden"))));
    // These are the signatures computed straight from the manager's model, which the cache and the
    // window must match.
    const KvLocationSignatures made = designLocationSignatures(m_manager.get());
    ASSERT_EQ(made.size(), 2u);
    KvLocationSignatureCache cache;
    // A cache of its own, asked about dev0's changed location, returns signatures equal to a fresh
    // computation.
    EXPECT_EQ(cache.signatures(m_manager.get(), QStringLiteral("dev0"), {QStringLiteral("uart[0]")}), made);
    // Kept: asked again after a change of one location, and after the back end's listing was read anew.
    EXPECT_EQ(cache.signatures(m_manager.get(), QStringLiteral("dev0"), {QStringLiteral("uart[0]")}), made);
    // After dev1's modifier handles a change of the same location, the cache's answer for dev1
    // still equals the fresh ones.
    m_manager->deviceModifier(QStringLiteral("dev1"))->handleChangedLocations({QStringLiteral("uart[0]")});
    EXPECT_EQ(cache.signatures(m_manager.get(), QStringLiteral("dev1"), {QStringLiteral("uart[0]")}), made);
    EXPECT_EQ(m_window->locationSignatures(), made);
}

TEST_F(DeviceTabs, NoDevicesIsReportedMalformed)
{
    // The stand-in refuses to open a design without devices; a manager with none open has none.
    KvLocationSignatures signatures;
    // No design is open, so the rebuild fills no signatures and makes no tab.
    tabs()->rebuild(signatures, m_manager.get(), false);
    EXPECT_TRUE(signatures.empty());
    EXPECT_EQ(tabs()->tabWidget()->count(), 0);
    // With no devices, the flag is true and the text reports the file as malformed.
    EXPECT_EQ(tabs()->emptyReason(m_manager.get()),
              std::make_pair(true, QStringLiteral("Malformed velden file. No devices selected.")));
}

TEST_F(DeviceTabs, DevicesTheLibraryDoesNotKnowAreListedEscaped)
{
    // With the catalog gone, neither device of the design can be built into a tab.
    m_catalog.reset(); // the catalog knows no device
    ASSERT_TRUE(m_window->loadFile(m_suite->designPath(QStringLiteral("two-devices.velden"))));
    EXPECT_EQ(tabs()->tabWidget()->count(), 0);
    const auto reason = tabs()->emptyReason(m_manager.get());
    EXPECT_TRUE(reason.first);
    // The reason ends with the selected devices' part numbers, separated by commas after a blank
    // line.
    EXPECT_EQ(reason.second, QStringLiteral("The most likely cause is that an unsupported library is being used. To "
                                            "correct the problem, use a supported library.\n\nSelected Devices: "
                                            "VM0S32-QFN32, VM0S32-QFN32"));
    // The central panel prefixes "No resources available." and turns each line break into <br/>,
    // which is why the label must use rich text.
    EXPECT_EQ(m_window->centralPanel()->labelText(),
              QStringLiteral("No resources available. The most likely cause is that an unsupported library is being "
                             "used. To correct the problem, use a supported library.<br/><br/>Selected Devices: "
                             "VM0S32-QFN32, VM0S32-QFN32"));
    EXPECT_EQ(m_window->centralPanel()->label()->textFormat(), Qt::RichText);
}

} // namespace
