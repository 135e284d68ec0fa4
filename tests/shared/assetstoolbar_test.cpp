/*
 * Tests the shared asset-toolbar widget and the helpers beside it. It checks which actions an
 * AssetsToolbar creates for a feature mask and which signals they emit, and that the shared image
 * resources hold multi-size icons. It also covers the notice and tip texts for library features
 * that are missing or disabled, the label that shows the notice, launching the setup tool or
 * falling back to its web page, and small icon painters. ensureSharedWidgetResources must run
 * before any ":/images/" path is read, and UrlRecorder and BoxCatcher capture opened URLs and
 * message boxes for the checks.
 */
#include "shared/widgets/assetstoolbar.h"

#include "shared/widgets/sharedwidgetresources.h"
#include "tests/common/kvurlrecorder.h"
#include "tests/shared/envwrappermocks.h"
#include "tests/shared/recordingtool.h"
#include "tests/windows/kvboxcatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>

using namespace tessaly::zel::shared_toolkit;
using namespace tessaly::zel::zelqueryapi;

namespace {

// Collects the action texts in the toolbar's own order, as the feature cases compare them.
QStringList actionTexts(const AssetsToolbar &toolbar)
{
    QStringList texts;
    for (QAction *action : toolbar.actions())
        texts << action->text();
    return texts;
}

/// A tools database that hands out one program as the test made it.
class OneProgramDb : public sharedtest::EmptyToolDb
{
public:
    // Set by the test; it may point at an object it does not own, through an aliasing shared_ptr.
    std::shared_ptr<const Program> program;
    // Hands out the program only for its own id, and a null pointer for any other id or when none
    // is set.
    std::shared_ptr<const Program> programById(const QString &id) const override
    {
        return program && program->id() == id ? program : nullptr;
    }
};

// Any pixel with non-zero alpha fails the check; an image with no pixels counts as transparent.
bool isFullyTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

TEST(AssetsToolbar, FeaturesPickTheActions)
{
    struct Case
    {
        int features;
        QStringList texts;
    };
    // Bit 1 adds the filter toggle and bit 2 the collapse and expand pair; a mask of 0 gives the
    // same three actions as 3.
    const Case cases[] = {
        {0, {"&Show/Hide", "&Collapse All", "&Expand All"}},
        {1, {"&Show/Hide"}},
        {2, {"&Collapse All", "&Expand All"}},
        {3, {"&Show/Hide", "&Collapse All", "&Expand All"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.features);
        QWidget parent;
        auto *layout = new QHBoxLayout(&parent);
        // The parent owns the toolbar, which places itself at index 0 of the given layout.
        auto *toolbar = new AssetsToolbar(&parent, layout, c.features);
        EXPECT_EQ(actionTexts(*toolbar), c.texts);
        EXPECT_EQ(layout->indexOf(toolbar), 0);
        EXPECT_EQ(toolbar->iconSize(), QSize(16, 16));
        for (QAction *action : toolbar->actions()) {
            EXPECT_FALSE(action->icon().isNull());
            EXPECT_FALSE(action->statusTip().isEmpty());
            // Actions are parented to the toolbar's parent widget, not to the toolbar itself.
            EXPECT_EQ(action->parent(), &parent);
        }
        EXPECT_FALSE(toolbar->isFilterChecked());
    }
}

TEST(AssetsToolbar, EveryTriggerIsAnnounced)
{
    QWidget parent;
    // A null layout is accepted; mask 0 gives all three actions in the order filter, collapse,
    // expand.
    AssetsToolbar toolbar(&parent, nullptr, 0);
    QSignalSpy filter(&toolbar, &AssetsToolbar::filterBtnTriggered);
    QSignalSpy collapse(&toolbar, &AssetsToolbar::collapseTree);
    QSignalSpy expand(&toolbar, &AssetsToolbar::expandTree);
    toolbar.actions().at(0)->trigger();
    EXPECT_TRUE(toolbar.isFilterChecked());
    // The filter action is checkable and announces both checking and unchecking, hence the two
    // filterBtnTriggered signals.
    toolbar.actions().at(0)->trigger();
    EXPECT_FALSE(toolbar.isFilterChecked());
    toolbar.actions().at(1)->trigger();
    toolbar.actions().at(2)->trigger();
    EXPECT_EQ(filter.size(), 2);
    EXPECT_EQ(collapse.size(), 1);
    EXPECT_EQ(expand.size(), 1);
}

TEST(AssetsToolbar, ImageTreeHoldsMultiSizeIcons)
{
    // Registers the shared resources so the ":/images/" paths below resolve.
    ensureSharedWidgetResources();
    const QStringList names = QStringLiteral(
        "accept add add_node arrowdown arrowup check_all clear collapseall copy cut delete eclipse edit ellipsis "
        "error expandall export filter help import info lock locked new open paste redo reject reset save saveall "
        "search task uncheck_all undo unlocked upgrade-major upgrade-minor warning zoomin zoomout zoomtofit")
                                  .split(QLatin1Char(' '));
    // Guards the name list itself, since a typo in the split string would change this count.
    ASSERT_EQ(names.size(), 42);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The format is given explicitly because the resource names carry no extension.
        QImageReader reader(QStringLiteral(":/images/") + name, "ico");
        // Each icon holds exactly two images.
        EXPECT_EQ(reader.imageCount(), 2);
        EXPECT_FALSE(reader.read().isNull());
    }
}

TEST(AssetsToolbar, FeatureNoticesAndTips)
{
    const QString library = QStringLiteral("library");
    EXPECT_EQ(featureNotice(library, NotInstalled),
              QStringLiteral("The selected library offers support for features that are not currently installed. To "
                             "use this library, use <a href=\"orvanesetup\">Orvane Setup</a> to install additional "
                             "software package(s), and then restart this tool. "));
    EXPECT_EQ(featureNotice(library, NotEnabled),
              QStringLiteral("The selected library offers support for features that are not currently enabled. To "
                             "use this library, enable the software package, and then restart this tool."));
    // featureNotice gives nothing for 0, and featureUnavailableTip gives nothing for 3.
    EXPECT_TRUE(featureNotice(library, 0).isEmpty());
    // The library name is HTML-escaped before it goes into the notice.
    EXPECT_FALSE(featureNotice(QStringLiteral("<b>x</b>"), NotEnabled).contains(QStringLiteral("<b>")));
    EXPECT_EQ(featureUnavailableTip(library, NotInstalled),
              QStringLiteral("This element is unavailable because the selected library offers support for features "
                             "that are not currently installed."));
    EXPECT_EQ(featureUnavailableTip(library, NotEnabled),
              QStringLiteral("This element is unavailable because the selected library are not currently enabled."));
    EXPECT_TRUE(featureUnavailableTip(library, 3).isEmpty());

    QWidget source;
    QPalette palette;
    // The notice label takes its background and text colours from the source widget's tool-tip
    // palette, written as lowercase hex in its style sheet.
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
    palette.setColor(QPalette::ToolTipText, QColor(0x10, 0x20, 0x30));
    source.setPalette(palette);
    QLabel label;
    showFeatureNotice(&source, &label, library, NotInstalled);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel {border: 1px solid black; background-color: #ffffdc; "
                                                 "color: #102030; padding: 2px;}"));
    EXPECT_EQ(label.text(), featureNotice(library, NotInstalled));
    // The label does not open links itself, so activating the setup link only emits the label's
    // linkActivated signal.
    EXPECT_FALSE(label.openExternalLinks());
    EXPECT_FALSE(label.isHidden());
    // Hiding clears the text and the style sheet as well, so a later show starts from nothing.
    hideFeatureNotice(&label);
    EXPECT_TRUE(label.isHidden());
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(label.styleSheet().isEmpty());
    // Without a source widget nothing is written to the label; hideFeatureNotice likewise accepts
    // a null label.
    showFeatureNotice(nullptr, &label, library, NotInstalled);
    EXPECT_TRUE(label.text().isEmpty());
    hideFeatureNotice(nullptr);
}

TEST(AssetsToolbar, SetupToolStartsOrItsWebPageOpens)
{
    QTemporaryDir root;
    sharedtest::RecordingTool setup(root.path(), QStringLiteral("orvanesetup-tool"), setupToolProgramId());
    kvtest::UrlRecorder urls;
    kvtest::BoxCatcher boxes;

    // An installed setup tool is started with its script as the whole argument list, and no URL is
    // opened.
    launchSetupTool(setupToolProgramId(), setup.db);
    EXPECT_EQ(setup.waitForArgv(), QStringList{setup.script});
    EXPECT_TRUE(urls.opened.isEmpty());

    // Not installed: the web page.
    launchSetupTool(setupToolProgramId(), std::make_shared<sharedtest::EmptyToolDb>());
    EXPECT_EQ(urls.opened, QList<QUrl>{setupToolWebPage()});

    // A program that no database owns any more cannot hand out a runner: the web page too.
    auto orphanDb = std::make_shared<OneProgramDb>();
    const Program orphan(setup.tool, setupToolProgramId(), QStringLiteral("Setup"), QStringLiteral("run.sh"),
                         QStringLiteral("none"));
    // This is the aliasing constructor: the pointer shares ownership with setup.db but points at
    // the local orphan, which is never deleted through it.
    orphanDb->program = std::shared_ptr<const Program>(setup.db, &orphan);
    launchSetupTool(setupToolProgramId(), orphanDb);
    EXPECT_EQ(urls.opened.size(), 2);

    // Installed but failing to start: the runner's error, as text.
    QFile::remove(setup.script);
    launchSetupTool(setupToolProgramId(), setup.db);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.title, QStringLiteral("Orvane Setup launching error"));
    EXPECT_FALSE(boxes.text.isEmpty());
    EXPECT_EQ(boxes.format, Qt::PlainText);
    EXPECT_EQ(urls.opened.size(), 2);
}

TEST(AssetsToolbar, IconPainters)
{
    // Composing three null icons still gives a 32 by 32 pixmap, and it is fully transparent.
    const QImage composed = composeIcon(QIcon(), QIcon(), QIcon()).pixmap(32, 32).toImage();
    EXPECT_EQ(composed.size(), QSize(32, 32));
    EXPECT_TRUE(isFullyTransparent(composed));
    EXPECT_TRUE(isFullyTransparent(emptyIcon().pixmap(16, 16).toImage()));
    // A null base icon gives a null icon.
    EXPECT_TRUE(colorSquareIcon(QIcon(), 8, Qt::red).isNull());

    ensureSharedWidgetResources();
    const QImage square = colorSquareIcon(QIcon(QStringLiteral(":/images/filter")), 8, Qt::red).pixmap(32, 32).toImage();
    // The 8-pixel square covers pixel (2, 2) of the 32 by 32 image, which comes out exactly red.
    EXPECT_EQ(square.pixelColor(2, 2), QColor(Qt::red));
    // checkBoxIcon takes the style state flags as an int.
    EXPECT_FALSE(checkBoxIcon(int(QStyle::State_On | QStyle::State_Enabled)).isNull());
}
