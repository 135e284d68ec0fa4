// The protection-domain colours of the "Memory Regions" page: the legend, the colour dialog
// reaching the trees, the usage bars and the colour signal, and the colours kept in the
// settings.
#include "panels/zelmemoryregionswidget.h"

#include "panels/zelmemoryuseddelegate.h"
#include "panels/zelmemoryusedtree.h"
#include "panels/zelregionstree.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelregionrules.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// The returned region has guid fixed to USER_DEFINED. protection names the domain whose colour the
// region is drawn with.
ZelMemoryRegion region(const QString &memoryId, const QString &name, std::uint64_t address, std::uint64_t size,
                       const QString &protection)
{
    ZelMemoryRegion r;
    r.memoryId = memoryId;
    r.name = name;
    r.address = address;
    r.size = size;
    r.guid = QStringLiteral("USER_DEFINED");
    r.protection = protection;
    return r;
}

/// Answers the next colour dialog: act runs on it once it is the active modal window.
void answerColorDialog(std::function<void(QColorDialog *)> act)
{
    // trigger() blocks in the dialog's modal loop, so the answer comes from a timer that fires
    // inside that loop every 10 ms. It must be started before the action is triggered. Once a
    // QColorDialog is the active modal widget, the timer stops and deletes itself before act runs,
    // so act runs exactly once. The timer has no parent; deleteLater frees it.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

/// The colour tables the page sends, in order.
struct ColorSignals
{
    // Each emission stores a copy of the whole colour table. The widget is the context object, so
    // the connection ends with it. The spy counts only emissions made after it is built.
    explicit ColorSignals(ZelMemoryRegionsWidget &widget)
    {
        QObject::connect(&widget, &ZelMemoryRegionsWidget::regionColorAssignmentsChanged, &widget,
                         [this](QHash<QString, QColor> &colors, const ZelMemoryEditorModel &) { sent << colors; });
    }
    int count() const { return int(sent.size()); }

    QList<QHash<QString, QColor>> sent;
};

// Member order matters: fixture, then model from it, then widget on that model. They are destroyed
// in reverse.
class DomainColors : public ::testing::Test
{
protected:
    // Each call gets a new instance name, domain[1], domain[2] and so on, so the personalities
    // never clash. An empty display name leaves the legend showing the id.
    void addDomain(const QString &id, const QString &displayName = QString())
    {
        fixture.manager.addPersonality(QStringLiteral("domain[%1]").arg(++domains), QString(),
                                       QStringLiteral("protection_domain-1.0"),
                                       {{QStringLiteral("domainId"), id}, {QStringLiteral("displayName"), displayName}});
    }

    void refresh()
    {
        // The model's cache is cleared before the widget reads the model again.
        model->clearCache();
        widget.refresh(model.get());
    }

    /// (text, colour name) of each legend entry.
    QStringList legend() const
    {
        QStringList entries;
        // Only colour entries count; the "Legend:" label action is skipped.
        for (QAction *action : widget.legendBar()->actions()) {
            if (auto *color = dynamic_cast<ZelColorAction *>(action))
                entries << color->entryText() + QLatin1Char(' ') + color->color().name();
        }
        return entries;
    }

    ZelColorAction *legendAction(const QString &text) const
    {
        for (QAction *action : widget.legendBar()->actions()) {
            if (auto *color = dynamic_cast<ZelColorAction *>(action); color && color->entryText() == text)
                return color;
        }
        // No entry has that text.
        return nullptr;
    }

    /// The colour of the flash row's bar at the middle of its first region box.
    QColor barColorOfFirstFlashRegion()
    {
        ZelMemoryUsedTree *tree = widget.memoryUsedTree();
        ZelMemoryUsedDelegate *delegate = tree->usageDelegate();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->data(0, ZelMemoryUsedTree::MemoryIdRole).toString() != QStringLiteral("flash"))
                continue;
            // The image is 402 by 30, with 28 rows painted; the pixel is taken at the centre of
            // the first box the delegate reports for flash.
            QImage image(402, 30, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.rect = QRect(0, 0, 402, 28);
            QPainter painter(&image);
            delegate->paint(&painter, option, tree->model()->index(i, 0));
            painter.end();
            // The boxes are read after this paint. An invalid colour means no flash row or no
            // region box.
            const auto boxes = delegate->regionBoxes().value(QStringLiteral("flash"));
            return boxes.empty() ? QColor() : image.pixelColor(boxes.front().first.center());
        }
        return QColor();
    }

    // Counter behind the domain[n] instance names.
    int domains = 0;
    memtest::MemoryEditorFixture fixture;
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    ZelMemoryRegionsWidget widget{model.get(), nullptr};
};

} // namespace

TEST_F(DomainColors, LegendInNaturalOrderWithThePaletteColours)
{
    addDomain(QStringLiteral("D2"));
    addDomain(QStringLiteral("d10"));
    addDomain(QStringLiteral("D1"));
    ColorSignals spy(widget);
    refresh();
    // The legend follows the shown text in natural order: case is ignored and numbers compare by
    // value, so D2 comes before d10. Colours follow legend order, not the order the domains were
    // added: D1 takes the first palette entry although it was added last.
    EXPECT_EQ(legend(), QStringList({"D1 #3b9b91", "D2 #6cb4ad", "d10 #b8deda"}));
    EXPECT_EQ(spy.count(), 1);
    // Three colour entries plus the "Legend:" label.
    EXPECT_EQ(widget.legendBar()->actions().size(), 4); // "Legend:" first

    // The swatch buttons show the colours; a refresh rebuilds the legend with the same ones.
    auto *button = qobject_cast<QToolButton *>(widget.legendBar()->widgetForAction(legendAction("D2")));
    ASSERT_NE(button, nullptr);
    // The swatch icon is filled with the domain's colour; its centre pixel shows it.
    EXPECT_EQ(button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0x6CB4AD));
    refresh();
    EXPECT_EQ(legend(), QStringList({"D1 #3b9b91", "D2 #6cb4ad", "d10 #b8deda"}));
    EXPECT_EQ(widget.legendBar()->actions().size(), 4);

    // A domain with a display name is listed under it.
    addDomain(QStringLiteral("A"), QStringLiteral("Zeta"));
    refresh();
    // "Zeta" sorts by its display name, after d10, and takes the fourth palette colour even though
    // its id "A" would sort first. The existing colours stay as they were.
    EXPECT_EQ(legend(), QStringList({"D1 #3b9b91", "D2 #6cb4ad", "d10 #b8deda", "Zeta #dff4f3"}));
}

TEST_F(DomainColors, TheNinthDomainTakesThePaletteEntryOfItsIdsHash)
{
    for (int i = 1; i <= 9; ++i)
        addDomain(QStringLiteral("P%1").arg(i));
    refresh();
    const QList<QColor> &palette = defaultDomainColors();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(widget.colorAssignments().value(QStringLiteral("P%1").arg(i + 1)), palette.at(i)) << i;
    EXPECT_TRUE(palette.contains(widget.colorAssignments().value(QStringLiteral("P9"))));

    // The colour of a domain that finds the palette used up depends on its id alone: not on
    // the other domains, nor on its display name or place in the legend; ids spread over the
    // palette.
    const auto ninthColor = [](const QString &otherPrefix, const QString &id, const QString &label) {
        // Each call builds its own fixture and page, so colours from the outer test cannot leak
        // in.
        memtest::MemoryEditorFixture fixture;
        int domains = 0;
        const auto add = [&](const QString &domainId, const QString &displayName) {
            fixture.manager.addPersonality(
                QStringLiteral("domain[%1]").arg(++domains), QString(), QStringLiteral("protection_domain-1.0"),
                {{QStringLiteral("domainId"), domainId}, {QStringLiteral("displayName"), displayName}});
        };
        // Eight other domains use up the palette before the domain under test is added. Its label
        // sorts it last among them.
        for (int i = 1; i <= 8; ++i)
            add(otherPrefix + QString::number(i), QStringLiteral("a%1").arg(i));
        add(id, label);
        const std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
        ZelMemoryRegionsWidget widget(model.get(), nullptr);
        widget.refresh(model.get());
        return widget.colorAssignments().value(id);
    };
    QSet<QRgb> spread;
    for (const char *id : {"P9", "secure", "ns", "d7", "core_domain", "x", "Z42", "boot"}) {
        SCOPED_TRACE(id);
        const QString domain = QString::fromLatin1(id);
        const QColor first = ninthColor(QStringLiteral("A"), domain, QStringLiteral("zz"));
        EXPECT_TRUE(palette.contains(first));
        // Other ids and another label still give the same colour, so the choice depends on the id
        // alone.
        EXPECT_EQ(ninthColor(QStringLiteral("other"), domain, QStringLiteral("zzz last")), first);
        spread.insert(first.rgb());
    }
    // The eight ids must land on at least three palette entries.
    EXPECT_GE(spread.size(), 3);
}

TEST_F(DomainColors, AColourPickedInTheDialogReachesTreesBarsAndSignal)
{
    addDomain(QStringLiteral("D1"));
    addDomain(QStringLiteral("D2"));
    fixture.manager.regions =
        QList<ZelMemoryRegion>{region("flash", "a", 0, 0x4000, "D1"), region("flash", "b", 0x8000, 0x100, "D2")};
    refresh();
    ZelRegionsTree *tree = widget.regionsTrees().value(QStringLiteral("flash"));
    ASSERT_NE(tree, nullptr);
    // Region rows carry the domain colour as the decoration of the domain column.
    const auto domainColorOf = [tree](const QString &name) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = tree->topLevelItem(i);
            if (tree->isRegionRow(row) && tree->regionName(row) == name)
                return row->data(tree->domainColumn(), Qt::DecorationRole).value<QColor>();
        }
        return QColor();
    };
    EXPECT_EQ(domainColorOf("a"), QColor(0x3B9B91));
    EXPECT_EQ(barColorOfFirstFlashRegion(), QColor(0x3B9B91));

    ColorSignals spy(widget);
    QColor offered;
    // The dialog opens on the domain's current colour. The answer sets a new one and accepts.
    answerColorDialog([&offered](QColorDialog *dialog) {
        offered = dialog->currentColor();
        dialog->setCurrentColor(QColor(0x123456));
        dialog->accept();
    });
    legendAction(QStringLiteral("D1"))->trigger();
    EXPECT_EQ(offered, QColor(0x3B9B91));
    // One accepted pick sends one signal carrying the whole table, including D2's unchanged
    // colour.
    ASSERT_EQ(spy.count(), 1);
    const QHash<QString, QColor> sent = spy.sent.at(0);
    EXPECT_EQ(sent.value(QStringLiteral("D1")), QColor(0x123456));
    EXPECT_EQ(sent.value(QStringLiteral("D2")), QColor(0x6CB4AD));
    EXPECT_EQ(legend(), QStringList({"D1 #123456", "D2 #6cb4ad"}));
    EXPECT_EQ(domainColorOf("a"), QColor(0x123456));
    EXPECT_EQ(domainColorOf("b"), QColor(0x6CB4AD));
    // The picked colour reaches the legend, the tree row of the region in D1, the usage delegate's
    // table and the painted bar; region b in D2 keeps its colour.
    EXPECT_EQ(widget.memoryUsedTree()->usageDelegate()->domainColors().value(QStringLiteral("D1")), QColor(0x123456));
    EXPECT_EQ(barColorOfFirstFlashRegion(), QColor(0x123456));

    // Cancelled: nothing changes and nothing is sent.
    answerColorDialog([](QColorDialog *dialog) {
        dialog->setCurrentColor(QColor(0xABCDEF));
        dialog->reject();
    });
    legendAction(QStringLiteral("D2"))->trigger();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(legend(), QStringList({"D1 #123456", "D2 #6cb4ad"}));
    EXPECT_EQ(domainColorOf("b"), QColor(0x6CB4AD));
}

TEST_F(DomainColors, AColourPickedAfterTheModelWentIsKeptForTheNextRefresh)
{
    addDomain(QStringLiteral("D1"));
    std::unique_ptr<ZelMemoryEditorModel> passing = fixture.newModel();
    // The legend is built from a second model, which the dialog answer destroys before accepting.
    widget.updateLegend(passing.get());
    ColorSignals spy(widget);
    answerColorDialog([&passing](QColorDialog *dialog) {
        passing.reset();
        dialog->setCurrentColor(QColor(0x123456));
        dialog->accept();
    });
    legendAction(QStringLiteral("D1"))->trigger();
    // Without that model, no signal is sent and the legend is not rebuilt, yet the pick is kept
    // and shows at the next refresh against the fixture's model.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(legend(), QStringList({"D1 #3b9b91"})); // not rebuilt
    refresh();
    EXPECT_EQ(legend(), QStringList({"D1 #123456"}));
}

namespace {

class DomainColorSettings : public DomainColors
{
protected:
    // QStandardPaths test mode is on for each test; the colours themselves go to an explicit INI
    // file in folder.
    void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
    void TearDown() override { QStandardPaths::setTestModeEnabled(false); }

    QString settingsPath() const { return folder.filePath(QStringLiteral("colors.ini")); }

    QTemporaryDir folder;
};

} // namespace

TEST_F(DomainColorSettings, SaveAndRestoreKeepOtherDomainsKeys)
{
    addDomain(QStringLiteral("D1"));
    addDomain(QStringLiteral("D2"));
    refresh();
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ZelMemoryController"));
        settings.setValue(QStringLiteral("domain_color/GONE"), QColor(0xABCDEF));
        // saveColors writes under the open group, in domain_color/<id>. GONE is no known domain,
        // and its key must survive the save.
        widget.saveColors(settings);
        settings.endGroup();
    }
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ZelMemoryController/domain_color"));
        EXPECT_EQ(settings.childKeys(), QStringList({"D1", "D2", "GONE"}));
        EXPECT_EQ(settings.value(QStringLiteral("D1")).value<QColor>(), QColor(0x3B9B91));
        EXPECT_EQ(settings.value(QStringLiteral("GONE")).value<QColor>(), QColor(0xABCDEF));
        // The file is changed behind the page's back, so the restore below has to read D2 from the
        // file.
        settings.setValue(QStringLiteral("D2"), QColor(0x010203));
    }

    // Another page restores D1 and D2 from the file; GONE stays out of its colours.
    ZelMemoryRegionsWidget other(nullptr, nullptr);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ZelMemoryController"));
        // Restoring before any domain is known takes nothing, so GONE can never enter the colours.
        other.restoreColors(settings); // before any domain is known: nothing to take
        EXPECT_TRUE(other.colorAssignments().isEmpty());
        // Once the legend knows D1 and D2, restoring takes exactly their keys.
        other.updateLegend(model.get());
        other.restoreColors(settings);
        settings.endGroup();
    }
    EXPECT_EQ(other.colorAssignments().value(QStringLiteral("D1")), QColor(0x3B9B91));
    EXPECT_EQ(other.colorAssignments().value(QStringLiteral("D2")), QColor(0x010203));
    EXPECT_FALSE(other.colorAssignments().contains(QStringLiteral("GONE")));
    // The legend shows a restored colour from the next update on.
    other.updateLegend(model.get());
    ZelColorAction *d2 = nullptr;
    for (QAction *action : other.legendBar()->actions()) {
        if (auto *color = dynamic_cast<ZelColorAction *>(action); color && color->entryText() == QStringLiteral("D2"))
            d2 = color;
    }
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->color(), QColor(0x010203));
}

TEST_F(DomainColorSettings, AReadOnlySettingsFileLosesNoColourWhileTheProgramRuns)
{
    addDomain(QStringLiteral("D1"));
    refresh();
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // The file holds 0x111111 for D1 before it is made read-only; its bytes are compared after
        // the failed save.
        settings.setValue(QStringLiteral("ZelMemoryController/domain_color/D1"), QColor(0x111111));
    }
    const QByteArray before = [this] {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QString blocked = settingsPath();
    // Read-only permissions do not stop every user (root, for one). Then a folder at another path
    // serves as the settings file, which cannot be written either way.
    if (QFile probe(settingsPath()); probe.open(QIODevice::ReadWrite)) {
        // Permissions do not stop this user: a folder in the file's place cannot be written either.
        probe.close();
        blocked = folder.filePath(QStringLiteral("blocked.ini"));
        ASSERT_TRUE(QDir().mkpath(blocked));
    }

    // The program keeps one settings store open while it runs.
    QSettings settings(blocked, QSettings::IniFormat);
    // Writing through the returned reference sets the colour directly, without the dialog.
    widget.regionColorAssignments()[QStringLiteral("D1")] = QColor(0x222222);
    settings.beginGroup(QStringLiteral("ZelMemoryController"));
    widget.saveColors(settings);
    settings.endGroup();
    settings.sync();
    // The write cannot reach the file, so sync reports AccessError.
    EXPECT_EQ(settings.status(), QSettings::AccessError);
    // The page keeps its colour, and restoring gives it back.
    settings.beginGroup(QStringLiteral("ZelMemoryController"));
    // The same QSettings object still answers with the unsaved 0x222222, so restoring returns the
    // session's colour, not the file's 0x111111.
    widget.restoreColors(settings);
    EXPECT_EQ(widget.colorAssignments().value(QStringLiteral("D1")), QColor(0x222222));
    // A page made later in the same run restores the colour of this session.
    ZelMemoryRegionsWidget later(model.get(), nullptr);
    // A new page starts from the first palette entry until it restores.
    EXPECT_EQ(later.colorAssignments().value(QStringLiteral("D1")), QColor(0x3B9B91));
    later.restoreColors(settings);
    settings.endGroup();
    EXPECT_EQ(later.colorAssignments().value(QStringLiteral("D1")), QColor(0x222222));
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file still holds exactly its bytes from before the save.
    EXPECT_EQ(file.readAll(), before);
    file.close();
    QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
