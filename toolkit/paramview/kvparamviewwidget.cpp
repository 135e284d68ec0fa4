/*
 * Shows a location's parameters as a tree under a tool bar of filter, reset, visibility and
 * folding actions. setParameters turns parameter records into grouped rows, each showing its value
 * as text or holding an editor or go-to widget, and reuses the shown rows and widgets when the row
 * structure is unchanged. Each widget carries its record in the "param" property. Edits reach the
 * owner's commit handler through handleParamEditorValueChanged, and interaction selects the row
 * through updateSelectionFromWidget. Row icons and tooltips come from help and notices, the filter
 * hides rows that do not match, and the selection and collapsed groups persist in the application
 * settings.
 */
#include "toolkit/paramview/kvparamviewwidget.h"

#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvlinkicon.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvwidgettreehasfocus.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/paramview/kvitemdelegate.h"
#include "toolkit/paramview/kvparamchoicewidget.h"
#include "toolkit/paramview/kvparamcustomwidget.h"
#include "toolkit/paramview/kvparammultivaluewidget.h"
#include "toolkit/paramview/kvparamrowdisplay.h"
#include "toolkit/paramview/kvparamsingleblockwidget.h"
#include "toolkit/paramview/kvparamsinglesignalwidget.h"
#include "toolkit/paramview/kvtreewidgetitem.h"
#include "toolkit/paramview/kveditbutton.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/paramview/kvgotodialog.h"
#include "toolkit/paramview/zelparamchoiceinfo.h"
#include "toolkit/paramview/zelparamimagefactory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace velden::config_toolkit::paramview {

namespace {

// A modal box of the view whose text shows exactly as written; the button pressed, or
// QDialog::Rejected when the parent went during the box.
int execPlainBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    const QPointer<QMessageBox> box =
        new QMessageBox(icon, QGuiApplication::applicationDisplayName(), text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    const int answer = box->exec();
    delete box.data(); // gone already when the parent went during the box
    return answer;
}

const QString &settingsGroup()
{
    static const QString group = QStringLiteral("KvParamViewWidget");
    return group;
}

const QString &hiddenGroupName()
{
    static const QString name = QStringLiteral("NON-VISIBLE PARAMS [Dev Mode]");
    return name;
}

bool isType(const ZelParamView &param, ZelParamViewType type)
{
    return param.type() == static_cast<int>(type);
}

bool isGroupItem(const QTreeWidgetItem *item)
{
    // Group items are told apart from parameter rows by the groupIdPrefix at the start of their
    // column-0 UserRole id.
    return item->data(0, Qt::UserRole).toString().startsWith(groupIdPrefix());
}

QString itemPath(const QTreeWidgetItem *item)
{
    // Joins the column-0 texts from the top level down. For example, a row "Main" under group
    // "Clocks" gives "Clocks.Main". The collapsed state is stored as these paths.
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QLatin1Char('.'));
}

template <typename F> void forEachItem(QTreeWidgetItem *item, const F &visit)
{
    // Visits in pre-order every descendant of item, but not item itself.
    for (int i = 0; i < item->childCount(); ++i) {
        visit(item->child(i));
        forEachItem(item->child(i), visit);
    }
}

void setRowColours(QTreeWidgetItem *item, const QPalette &palette)
{
    for (int c = 0; c < item->columnCount(); ++c) {
        // Inactive tool-tip colours set the development-only rows of hidden parameters apart from
        // the normal rows.
        item->setBackground(c, palette.brush(QPalette::Inactive, QPalette::ToolTipBase));
        item->setForeground(c, palette.brush(QPalette::Inactive, QPalette::ToolTipText));
    }
}

QIcon actionIcon(const char *theme, const char *image)
{
    ensureToolkitResources();
    return fixedThemeIcon(QString::fromLatin1(theme), QString::fromLatin1(image));
}

/// A copy of the parameter with other choice information.
ZelParamView withChoiceInfo(const ZelParamView &param, ZelParamChoiceInfo choice)
{
    // Passes every field through except the choice information. The base id is set afterwards
    // because the constructor takes no base id.
    ZelParamView copy(param.id(), param.displayName(), param.groups(), param.desc(), param.value(), param.visible(),
                      param.editable(), param.paramType(), param.referenced(), param.rangeInfo(), std::move(choice),
                      param.customToolInfo(), param.docInfo(), param.imageInfo(), param.gotoLocations());
    copy.setBaseId(param.baseId());
    return copy;
}

} // namespace

bool boolEditorChecked(const QString &value)
{
    // A string of digits alone counts as checked only when its value is nonzero, so "0" is
    // unchecked and "007" is checked. Any other text goes to parseBool.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(value).hasMatch())
        return value.toInt(nullptr, 10) != 0;
    return parseBool(value);
}

QString numberEditorStatusTip(const ZelParamRangeInfo &range)
{
    // Uses the same trimmed number text as elsewhere; for example, a range of 0 to 10 with a step
    // of 0.5 reads "between 0 and 10 with a step of 0.5".
    return QCoreApplication::translate("KvParamViewWidget", "Enter a number between %1 and %2 with a step of %3.")
        .arg(trimmedNumberText(range.minimum()), trimmedNumberText(range.maximum()),
             trimmedNumberText(range.increment()));
}

KvParamViewWidget::KvParamViewWidget(QWidget *parent) : QWidget(parent)
{
    // Stays hidden until setParamVisibilityChangedHandler supplies a handler. While it is checked,
    // setParameters gives non-editable parameters no row.
    toggleNonEditableAction = new QAction(filterIcon(), tr("&Toggle Display of Non-Editable Parameters"), this);
    toggleNonEditableAction->setStatusTip(tr("Toggle between showing and hiding non-editable parameters."));
    toggleNonEditableAction->setCheckable(true);
    toggleNonEditableAction->setVisible(false);
    connect(toggleNonEditableAction, &QAction::triggered, this,
            &KvParamViewWidget::toggleNonEditableParamVisibility);

    // Stays hidden until setResetToDefaultsHandler supplies a handler. setParameters enables it
    // only for a location, and then only when enabled is passed.
    resetAction = new QAction(resetIcon(), tr("&Reset Parameters to Defaults"), this);
    resetAction->setStatusTip(tr("Reset all parameter values to their default values."));
    resetAction->setVisible(false);
    connect(resetAction, &QAction::triggered, this, &KvParamViewWidget::resetToDefaultsActionHandler);

    // Static locals, so each icon is built once and shared by every view.
    static const QIcon collapseIcon = actionIcon("vrk-collapse-all", "collapseall");
    static const QIcon expandIcon = actionIcon("vrk-expand-all", "expandall");
    collapseAllAction = new QAction(collapseIcon, tr("&Collapse All"), this);
    collapseAllAction->setStatusTip(tr("Collapse all nodes."));
    connect(collapseAllAction, &QAction::triggered, this, [this](bool checked) { collapseAll(checked); });
    expandAllAction = new QAction(expandIcon, tr("&Expand All"), this);
    expandAllAction->setStatusTip(tr("Expand all nodes."));
    connect(expandAllAction, &QAction::triggered, this, [this](bool checked) { expandAll(checked); });

    filterBox = new KvFilterBox(this);
    connect(filterBox, &KvFilterBox::filterTextChanged, this, &KvParamViewWidget::setFilter);

    toolBar = new QToolBar(tr("Parameters"), this);
    toolBar->setFocusPolicy(Qt::StrongFocus);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->addWidget(filterBox);
    toolBar->addAction(resetAction);
    toolBar->widgetForAction(resetAction)->setObjectName(QStringLiteral("TEST_RESET"));
    separatorAction = toolBar->addSeparator();
    toolBar->addAction(toggleNonEditableAction);
    toolBar->widgetForAction(toggleNonEditableAction)
        ->setObjectName(QStringLiteral("TEST_TOGGLENONEDITABLEPARAMVISIBILITY"));
    toolBar->addAction(collapseAllAction);
    toolBar->widgetForAction(collapseAllAction)->setObjectName(QStringLiteral("TEST_COLLAPSEALL"));
    toolBar->addAction(expandAllAction);
    toolBar->widgetForAction(expandAllAction)->setObjectName(QStringLiteral("TEST_EXPANDALL"));

    tree = new KvTreeWidget(this);
    tree->setObjectName(QStringLiteral("TEST_TREE"));
    // Both fonts are taken before any row exists. The struck-out one marks rows of parameters
    // known to be unreferenced in the development group.
    normalFont = tree->font();
    strikeOutFont = normalFont;
    strikeOutFont.setStrikeOut(true);
    tree->setItemDelegate(new KvItemDelegate(tree));
    tree->setWordWrap(true);
    tree->setAlternatingRowColors(true);
    tree->setIconSize(QSize(16, 16));
    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("Name"), tr("Value")});
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(true);
    tree->setAutoScroll(false);
    connect(tree, &QTreeWidget::currentItemChanged, this, &KvParamViewWidget::currentItemChanged);
    // Expanding or collapsing saves the tree state. restoreTreeState, expandAll and collapseAll
    // cut these connections while they change the folding themselves.
    connectCollapseSignals(true);

    // The page shows a no-results text in place of the tree whenever its condition is false;
    // applyFilter sets that condition.
    treePage = new KvConditionalWidget<KvTreeWidget>(tree, tr("No results found."), this);
    treePage->setCondition(true);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(treePage);
}

KvParamViewWidget::~KvParamViewWidget() = default;

void KvParamViewWidget::connectCollapseSignals(bool connected)
{
    // UniqueConnection stops repeated reconnects from calling the slot twice per signal.
    if (connected) {
        connect(tree, &QTreeWidget::itemExpanded, this, &KvParamViewWidget::handleItemCollapsedStateChange,
                Qt::UniqueConnection);
        connect(tree, &QTreeWidget::itemCollapsed, this, &KvParamViewWidget::handleItemCollapsedStateChange,
                Qt::UniqueConnection);
    } else {
        disconnect(tree, &QTreeWidget::itemExpanded, this, &KvParamViewWidget::handleItemCollapsedStateChange);
        disconnect(tree, &QTreeWidget::itemCollapsed, this, &KvParamViewWidget::handleItemCollapsedStateChange);
    }
}

bool KvParamViewWidget::treeShown() const
{
    return treePage->isWidgetShown();
}

QSize KvParamViewWidget::sizeHint() const
{
    // The width is the widest size hint stored on a value-column item, plus the name column's
    // width, both frames and the vertical scroll bar when it is visible. The height is the default
    // one.
    int width = 0;
    forEachItem(tree->invisibleRootItem(), [&width](QTreeWidgetItem *item) {
        width = std::max(width, item->data(1, Qt::SizeHintRole).toSize().width());
    });
    width += tree->columnWidth(0) + 2 * tree->frameWidth();
    if (tree->verticalScrollBar()->isVisible())
        width += tree->verticalScrollBar()->width();
    return QSize(width, QWidget::sizeHint().height());
}

// Rebuilds the view in stages. It saves the state and scroll position for the same location,
// clears focus, keeps the help of unchanged parameters and builds the new rows apart from the
// tree. It then either refills the shown rows in place or replaces the whole tree. Last it places
// the widgets, sizes the value column, resets notices, applies the filter and folding, and
// restores scroll positions in a deferred step.
void KvParamViewWidget::setParameters(const QString &newDeviceId, const QString &newLocationId,
                                      const QString &displayName, bool enabled,
                                      const std::vector<ZelParamView> &newParams, bool newReadOnly,
                                      const TextProvider &locationDisplayTextProvider,
                                      const TextProvider &gotoTargetTextProvider)
{
    // Each refill gets a new number. A refill started from a callback during this one raises the
    // number, and this one then stops early or skips its deferred scroll restore.
    const quint64 generation = ++refillGeneration;
    // The view stops painting at the refill's first change of the tree (noteLayoutChange) and
    // paints again in the deferred step: a refill that changes nothing repaints nothing.
    layoutDue = false;
    // Sets refilling for the length of this call and restores the outer value on every return,
    // nested refills included, so noteLayoutChange acts only during a refill.
    struct RefillScope
    {
        bool &flag;
        bool outer;
        explicit RefillScope(bool &f) : flag(f), outer(f) { flag = true; }
        ~RefillScope() { flag = outer; }
    } refill(refilling);
    const bool hadFocus = widgetTreeHasFocus(tree);
    // An empty location id means there are no parameters to show, and only the same non-empty
    // location keeps its scroll positions.
    const bool sameLocation = !newLocationId.isEmpty() && newLocationId == locationId;
    if (!newLocationId.isEmpty()) {
        // Saved before anything changes, so restoreTreeState below finds the current selection and
        // folding.
        saveTreeState();
        if (sameLocation) {
            // The positions are kept as dynamic properties on the bars themselves and read back in
            // the deferred step.
            for (QScrollBar *bar : {tree->verticalScrollBar(), tree->horizontalScrollBar()})
                if (bar)
                    bar->setProperty("POS", bar->sliderPosition());
        }
    }
    if (hadFocus) {
        // Clearing focus lets a focused line edit finish its edit, which may commit through the
        // owner's handler.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        // A focused editor may have committed, and the owner refilled from its hook with a
        // newer list: that refill stands.
        if (generation != refillGeneration)
            return;
    }

    tree->selectionModel()->clear();
    const bool sameReadOnly = readOnly == newReadOnly;
    locationId = newLocationId;
    locationDisplayName = displayName;
    deviceId = newDeviceId;
    // The help of a parameter as shown stays with it.
    const std::vector<ZelParamView> shownParams = std::exchange(params, newParams);
    const std::unordered_map<QString, int> shownIndexById = std::exchange(paramIndexById, {});
    std::vector<std::optional<RowHelp>> shownHelp = std::exchange(helpTexts, {});
    helpTexts.resize(params.size());
    // Help carries over by id only when sameParamHelp finds the fields it is built from unchanged.
    // A parameter whose description changed starts with no help, and updateRowNotices builds it
    // again.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto shown = shownIndexById.find(params[i].id());
        if (shown == shownIndexById.end())
            continue;
        std::optional<RowHelp> &help = shownHelp[std::size_t(shown->second)];
        if (help && sameParamHelp(shownParams[std::size_t(shown->second)], params[i]))
            helpTexts[i] = std::move(help);
    }
    readOnly = newReadOnly;

    // The rows are built apart from the tree; their widgets follow once it is known whether
    // the shown rows can keep theirs.
    std::vector<PendingRow> pendingRows;
    std::vector<QTreeWidgetItem *> topLevel;
    // Groups are found by name through the rows and groups built so far, as many as there are.
    BuiltByText built;
    // Adds a row under its parent, or to the top level for a null parent. It records the row by
    // parent and name only when that key is new, so groups are found by the first item of a name.
    const auto addBuilt = [&topLevel, &built](QTreeWidgetItem *parent, QTreeWidgetItem *row) {
        if (parent)
            parent->addChild(row);
        else
            topLevel.push_back(row);
        const std::pair<QTreeWidgetItem *, QString> key(parent, row->text(0));
        if (!built.contains(key))
            built.insert(key, row);
    };
    bool hasGroups = false;
    bool hasHiddenGroup = false;
    // Without a location no rows are built, the tree ends up empty and reset is disabled.
    if (locationId.isEmpty()) {
        resetAction->setEnabled(false);
    } else {
        resetAction->setEnabled(enabled);
        // Hidden parameters get rows only when the development logging category is enabled.
        const bool development = lcDevelopment().isDebugEnabled();
        for (int i = 0; i < static_cast<int>(params.size()); ++i) {
            ZelParamView &param = params[static_cast<size_t>(i)];
            // The index covers every parameter, skipped and hidden ones included, so paramById
            // finds any of them.
            paramIndexById[param.id()] = i;
            if (param.choiceInfo()) {
                // The choice information is copied, changed and put back through withChoiceInfo,
                // so the record in params carries the extra entry that the editors and the display
                // text use.
                ZelParamChoiceInfo choice = *param.choiceInfo();
                if (isType(param, ZelParamViewType::PERSONALITY))
                    choice.updateDisplayNames(locationDisplayTextProvider);
                const bool signal = isType(param, ZelParamViewType::SIGNAL);
                // An empty-id entry goes first in every choice list, named "<unassigned>" for
                // signals and unnamed otherwise. An empty value therefore finds a name in
                // paramDisplayItems.
                choice.choices().prepend(ZelParamChoiceEntryView(
                    QString(), signal ? tr("<unassigned>") : QString(), !choice.multiSelect() && choice.emptyAllowed(),
                    choice.emptyAllowed() ? 0 : 3, QString(), QString()));
                param = withChoiceInfo(param, std::move(choice));
            }
            if (param.visible()) {
                // With the toggle checked, a visible but non-editable parameter gets no row at
                // all.
                if (toggleNonEditableAction->isChecked() && !param.editable())
                    continue;
                QTreeWidgetItem *row = buildParameterRow(pendingRows, std::size_t(i), param.displayName(),
                                                         locationDisplayTextProvider, gotoTargetTextProvider);
                if (!param.groups().isEmpty()) {
                    hasGroups = true;
                    QTreeWidgetItem *group = groupItemForPath(topLevel, built, param.groups());
                    // buildParameterRow returns null for an outset image whose link is hidden. Its
                    // group path has been made already, and filterItem hides a group left with no
                    // visible row.
                    if (row)
                        addBuilt(group, row);
                } else if (row) {
                    addBuilt(nullptr, row);
                }
            } else if (development) {
                // For example, a parameter named "Gain" with id "g1" gets "Gain [g1]", and an
                // unnamed one gets "[g1]".
                const QString label = param.displayName().isEmpty()
                                          ? QStringLiteral("[%1]").arg(param.id())
                                          : QStringLiteral("%1 [%2]").arg(param.displayName(), param.id());
                QTreeWidgetItem *row = buildParameterRow(pendingRows, std::size_t(i), label,
                                                         locationDisplayTextProvider, gotoTargetTextProvider);
                hasGroups = true;
                hasHiddenGroup = true;
                QTreeWidgetItem *group = groupItemForPath(topLevel, built, {hiddenGroupName()});
                if (row) {
                    // Struck out only when the parameter is known to be unreferenced; an unknown
                    // state gets the normal font.
                    const bool struck = param.referenced().has_value() && !*param.referenced();
                    for (int c = 0; c < tree->columnCount(); ++c)
                        row->setFont(c, struck ? strikeOutFont : normalFont);
                    setRowColours(row, tree->palette());
                    addBuilt(group, row);
                }
            }
        }
    }

    // The widgets that go into rows now, and those the rows keep.
    std::vector<std::pair<QTreeWidgetItem *, QWidget *>> rowWidgets;
    std::vector<QWidget *> keptWidgets;
    // An in-place refill is tried only for a location and never with the development group, which
    // is moved and sorted below.
    const bool inPlace = !locationId.isEmpty() && !hasHiddenGroup
                         && refillInPlace(topLevel, pendingRows, sameReadOnly, rowWidgets, keptWidgets,
                                          locationDisplayTextProvider, gotoTargetTextProvider);
    if (!inPlace) {
        noteLayoutChange();
        // The view hides the widgets of the rows it drops and deletes them later.
        tree->clear();
        // Placing the first item widget queues a layout request for the viewport, and Qt looks
        // for it in the event queue from the front for every later widget: queued now, it comes
        // before the events of the new editors instead of after them.
        QCoreApplication::postEvent(tree->viewport(), new QEvent(QEvent::LayoutRequest));
        QList<QTreeWidgetItem *> items(topLevel.begin(), topLevel.end());
        tree->addTopLevelItems(items);
        // The development group is moved to the end of the top level and its rows are sorted by
        // name.
        const QList<QTreeWidgetItem *> hidden =
            hasHiddenGroup ? tree->findItems(hiddenGroupName(), Qt::MatchExactly, 0) : QList<QTreeWidgetItem *>();
        if (!hidden.isEmpty()) {
            QTreeWidgetItem *group = hidden.first();
            setRowColours(group, tree->palette());
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(group));
            tree->addTopLevelItem(group);
            group->sortChildren(0, Qt::AscendingOrder);
        }
        // Widgets for every pending row are made now but placed only further below, after
        // filtering and folding.
        for (PendingRow &row : pendingRows) {
            if (QWidget *widget = makeRowWidget(row, locationDisplayTextProvider, gotoTargetTextProvider, readOnly))
                rowWidgets.emplace_back(row.item, widget);
        }
    }

    if (!locationId.isEmpty()) {
        // The value column is as wide as the widest minimum width of any placed or kept widget.
        // For example, widgets of 120 and 180 give 180, and no widgets give 0.
        int width = 0;
        for (const auto &[item, widget] : rowWidgets)
            width = std::max(width, widget->minimumWidth());
        for (QWidget *widget : keptWidgets)
            width = std::max(width, widget->minimumWidth());
        // Set only when it differs: every resize has the header size its other columns anew.
        if (tree->columnWidth(1) != width) {
            noteLayoutChange();
            tree->setUpdatesEnabled(false);
            tree->setColumnWidth(1, width);
            tree->setUpdatesEnabled(true);
        }

        // Every row starts with no notices, so each row shows its help alone until the owner's
        // notices are applied.
        const KvNoticeSet noNotices;
        updateRowNotices([&noNotices](const QString &, const QString &, const QString &) { return &noNotices; });
        applyFilter();
        // Also reselects the stored parameter, which gotoParameter scrolls to in a later turn of
        // the event loop.
        restoreTreeState();
        if (!rowWidgets.empty())
            noteLayoutChange();
        // A position-1 image spans both columns and sits in column 0; every other widget goes into
        // the value column.
        for (const auto &[item, widget] : rowWidgets) {
            const ZelParamView *param = paramById(item->data(0, Qt::UserRole).toString());
            if (param && param->isPosition1Image()) {
                item->setFirstColumnSpanned(true);
                tree->setItemWidget(item, 0, widget);
            } else {
                tree->setItemWidget(item, 1, widget);
            }
        }
    }

    if (hadFocus)
        tree->setFocus(Qt::OtherFocusReason);
    // Rows, widgets and widths as before keep their size hints.
    if (layoutDue)
        updateRowSizeHints(tree);
    // The folding actions and their separator are shown only when some row sits under a group.
    separatorAction->setVisible(hasGroups);
    collapseAllAction->setVisible(hasGroups);
    expandAllAction->setVisible(hasGroups);
    if (!sameLocation)
        tree->selectionModel()->clearSelection();
    // A refill that changed no row, width, filter or folding needs no new layout: laying the
    // tree out has the name column measured over every row.
    const bool relayout = layoutDue;
    // Runs in a later turn of the event loop. It turns painting back on even for an outdated
    // refill, since noteLayoutChange turned it off. Only the latest refill restores the scroll
    // bars: the saved positions for the same location, otherwise the start.
    QTimer::singleShot(0, this, [this, sameLocation, generation, relayout] {
        if (relayout)
            tree->refreshLayout();
        setUpdatesEnabled(true);
        if (generation != refillGeneration)
            return;
        for (QScrollBar *bar : {tree->horizontalScrollBar(), tree->verticalScrollBar()}) {
            if (!bar)
                continue;
            bar->setSliderPosition(sameLocation ? bar->property("POS").toInt() : bar->minimum());
        }
    });
}

namespace {

// Icons have no equality of their own: copies of one share its cache key.
bool sameIcon(const QVariant &a, const QVariant &b)
{
    // Two invalid values count as the same; a valid one and an invalid one differ.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.value<QIcon>().cacheKey() == b.value<QIcon>().cacheKey();
}

bool sameRecord(const ZelParamView &a, const ZelParamView &b)
{
    // Adds the image information, the go-to locations and the base id to the record's own
    // equality.
    return a == b && a.imageInfo() == b.imageInfo() && a.gotoLocations() == b.gotoLocations()
           && a.baseId() == b.baseId();
}

// An editable parameter whose editor (a check box or a line edit) takes a new value as it is.
bool valueEditorType(const ZelParamView &param)
{
    switch (param.paramType()) {
    case ZelParamViewType::BOOLEAN:
    case ZelParamViewType::RANGE:
    case ZelParamViewType::STRING:
        return param.editable();
    default:
        return false;
    }
}

/// How the widget of a row that showed `before` can show `after`.
enum class EditorReuse {
    None,  ///< a new widget is made
    Value, ///< the editor takes the new value
    Whole, ///< the widget shows the same already
};

EditorReuse editorReuse(const ZelParamView &before, const ZelParamView &after)
{
    // Go-to buttons carry their targets and labels, which the owner's texts may have changed.
    if (!before.gotoLocations().isEmpty() || !after.gotoLocations().isEmpty())
        return EditorReuse::None;
    // These types always get a new widget when the row is refilled in place.
    switch (after.paramType()) {
    case ZelParamViewType::BLOCK:
    case ZelParamViewType::PLACEMENT:
    case ZelParamViewType::SIGNAL:
    case ZelParamViewType::PERSONALITY:
        return EditorReuse::None;
    default:
        break;
    }
    if (before.imageInfo() != after.imageInfo())
        return EditorReuse::None;
    if (sameRecord(before, after))
        return EditorReuse::Whole;
    // Apart from the value the records must be equal. For example, a STRING parameter whose value
    // went from "a" to "b" with nothing else changed gets Value. Any other difference the record's
    // equality sees gives None.
    ZelParamView sameValue = before;
    sameValue.setValue(after.value());
    if (sameValue != after)
        return EditorReuse::None;
    return valueEditorType(after) ? EditorReuse::Value : EditorReuse::None;
}

// The user property of a widget class: finding it walks every property of the class and
// its bases, each one's type and flags resolved.
QMetaProperty userPropertyOf(const QMetaObject *meta)
{
    // Cached per class for the whole run. Meta objects of Q_OBJECT classes are static, so the keys
    // stay valid.
    static QHash<const QMetaObject *, QMetaProperty> known;
    const auto found = known.constFind(meta);
    if (found != known.constEnd())
        return found.value();
    return known.insert(meta, meta->userProperty()).value();
}

// Whether the widget shows the parameter's value as the edit road would read it; a widget
// without a value of its own (a label, a picture, a tool button) always does.
bool editorShowsValue(QWidget *widget, const ZelParamView &param)
{
    const QMetaProperty user = userPropertyOf(widget->metaObject());
    // A custom-tool widget holds a launch flag rather than the value, so it counts as showing the
    // value.
    if (!user.isValid() || param.paramType() == ZelParamViewType::CUSTOM_TOOL)
        return true;
    const QVariant value = user.read(widget);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() == boolEditorChecked(param.value());
    case QMetaType::QStringList:
        // A list is compared as its ids joined by ';', the same form handleParamEditorValueChanged
        // commits.
        return value.toStringList().join(QLatin1Char(';')) == param.value();
    default:
        return value.toString() == param.value();
    }
}

// Pairs the shown rows with the built ones, in tree order; false when their structure differs.
bool pairRows(QTreeWidgetItem *shown, const std::vector<QTreeWidgetItem *> &built,
              std::vector<std::pair<QTreeWidgetItem *, QTreeWidgetItem *>> &pairs)
{
    // Compares level by level: the child counts first, then each child's name and id, then its
    // children. pairs gathers shown and built rows in pre-order and may hold a partial list when
    // false is returned.
    if (shown->childCount() != int(built.size()))
        return false;
    for (int i = 0; i < shown->childCount(); ++i) {
        QTreeWidgetItem *old = shown->child(i);
        QTreeWidgetItem *now = built[std::size_t(i)];
        if (old->text(0) != now->text(0) || old->data(0, Qt::UserRole) != now->data(0, Qt::UserRole))
            return false;
        pairs.emplace_back(old, now);
        std::vector<QTreeWidgetItem *> children;
        children.reserve(std::size_t(now->childCount()));
        for (int c = 0; c < now->childCount(); ++c)
            children.push_back(now->child(c));
        if (!pairRows(old, children, pairs))
            return false;
    }
    return true;
}

} // namespace

// Tries to keep the shown tree. When the read-only state, the row structure and the spanning all
// match, the shown items take the built items' data, and the built items are deleted. Each row's
// widget is then kept, updated or rebuilt; new widgets go to rowWidgets and kept ones to
// keptWidgets. Every check that can return false runs before the tree is touched, so false leaves
// the tree as it was.
bool KvParamViewWidget::refillInPlace(const std::vector<QTreeWidgetItem *> &topLevel,
                                      std::vector<PendingRow> &pendingRows, bool sameReadOnly,
                                      std::vector<std::pair<QTreeWidgetItem *, QWidget *>> &rowWidgets,
                                      std::vector<QWidget *> &keptWidgets,
                                      const TextProvider &locationDisplayTextProvider,
                                      const TextProvider &gotoTargetTextProvider)
{
    // makeEditor sets each editor's enabled state from the read-only flag, and kept widgets would
    // not pick up a change of it, so every widget is rebuilt instead.
    if (!sameReadOnly)
        return false;
    std::vector<std::pair<QTreeWidgetItem *, QTreeWidgetItem *>> pairs;
    if (!pairRows(tree->invisibleRootItem(), topLevel, pairs))
        return false;
    std::unordered_map<QTreeWidgetItem *, PendingRow *> pendingOf;
    for (PendingRow &row : pendingRows)
        pendingOf.emplace(row.item, &row);
    // A row widget spans the row exactly for an image placed across it; that must not change.
    for (const auto &[old, now] : pairs) {
        const auto pending = pendingOf.find(now);
        const bool spanned = pending != pendingOf.end() && params[pending->second->param].isPosition1Image();
        if (old->isFirstColumnSpanned() != spanned)
            return false;
    }

    struct Decision
    {
        QTreeWidgetItem *row;
        QWidget *widget;
        int column;
        EditorReuse reuse;
        PendingRow *pending;
    };
    std::vector<Decision> decisions;
    decisions.reserve(pairs.size());
    for (const auto &[old, now] : pairs) {
        const auto pending = pendingOf.find(now);
        PendingRow *row = pending == pendingOf.end() ? nullptr : pending->second;
        // A widget in column 0 marks a spanned image row. Otherwise the row's widget, if it has
        // one, is in column 1.
        const int column = tree->itemWidget(old, 0) ? 0 : 1;
        QWidget *widget = tree->itemWidget(old, column);
        EditorReuse reuse = EditorReuse::None;
        // The record an editor carries is the one it last showed; what it shows now may be an
        // edit the back end refused.
        if (row && widget) {
            const ZelParamView &param = params[row->param];
            reuse = editorReuse(widget->property("param").value<ZelParamView>(), param);
            // A whole reuse is lowered when the widget no longer shows the value, for example
            // after the back end refused an edit. A value editor then takes the value again, and
            // other widgets are rebuilt.
            if (reuse == EditorReuse::Whole && !editorShowsValue(widget, param))
                reuse = valueEditorType(param) ? EditorReuse::Value : EditorReuse::None;
        }
        decisions.push_back({old, widget, column, reuse, row});
    }

    // The shown rows take the built rows' texts and data, role by role where they differ, so
    // that the tree measures only the rows that changed; the built rows go. Many changed rows
    // are measured in one layout instead (a row of a collapsed group is looked for through
    // all rows).
    // The name column's icon and tool tip are the notices' (updateRowNotices, below).
    static const int roles[] = {Qt::DisplayRole, Qt::DecorationRole, Qt::UserRole, Qt::UserRole + 1,
                                Qt::UserRole + 2};
    // Column 0's icon is left out: updateRowNotices sets it from help and notices.
    const auto compared = [](int column, int role) { return column != 0 || role != Qt::DecorationRole; };
    // Records compare whole here: their own equality leaves the image part and the targets out.
    const auto sameData = [](const QVariant &a, const QVariant &b, int role) {
        if (role == Qt::UserRole + 1)
            return sameRecord(a.value<ZelParamView>(), b.value<ZelParamView>());
        return role == Qt::DecorationRole ? sameIcon(a, b) : a == b;
    };
    // Only the rows that differ in some compared role are written, and the tree is told of a
    // layout change only when at least one does.
    std::vector<std::pair<QTreeWidgetItem *, QTreeWidgetItem *>> changed;
    for (const auto &pair : pairs) {
        bool differs = false;
        for (int column = 0; column < tree->columnCount() && !differs; ++column)
            for (const int role : roles)
                differs = differs
                          || (compared(column, role)
                              && !sameData(pair.first->data(column, role), pair.second->data(column, role), role));
        if (differs)
            changed.push_back(pair);
    }
    constexpr std::size_t kRowsMeasuredAlone = 64;
    if (!changed.empty())
        noteLayoutChange();
    // More than 64 changed rows defer the tree's layout so that they are measured in one pass.
    if (changed.size() > kRowsMeasuredAlone)
        tree->deferLayout();
    // The name column keeps its width while rows change; sized to its contents once at the end.
    if (!changed.empty())
        tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    for (const auto &[old, now] : changed) {
        for (int column = 0; column < tree->columnCount(); ++column) {
            for (const int role : roles) {
                if (!compared(column, role))
                    continue;
                const QVariant value = now->data(column, role);
                const QVariant present = old->data(column, role);
                if (sameData(present, value, role))
                    continue;
                // The item skips a value equal to the present one by the record's own equality.
                if (present == value)
                    old->setData(column, role, QVariant());
                old->setData(column, role, value);
            }
        }
    }
    if (!changed.empty())
        tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The pending rows go into the shown rows they were paired with.
    for (const Decision &decision : decisions)
        if (decision.pending)
            decision.pending->item = decision.row;
    // Deleting the built top-level items deletes their children too, so every built row is freed.
    // The pending rows now point at the shown items.
    qDeleteAll(topLevel);

    for (const Decision &decision : decisions) {
        if (!decision.pending) {
            // A row that shows its value as text now.
            if (decision.widget) {
                noteLayoutChange();
                tree->removeItemWidget(decision.row, decision.column);
            }
            continue;
        }
        const ZelParamView &param = params[decision.pending->param];
        switch (decision.reuse) {
        case EditorReuse::Value:
            if (auto *box = qobject_cast<QCheckBox *>(decision.widget)) {
                // Filling an editor commits nothing.
                const QSignalBlocker quiet(box);
                box->setChecked(boolEditorChecked(param.value()));
            } else if (auto *line = qobject_cast<QLineEdit *>(decision.widget)) {
                // Set only when the text differs, because setText also clears the line edit's undo
                // history and moves its cursor.
                if (line->text() != param.value())
                    line->setText(param.value());
            }
            Q_FALLTHROUGH();
        case EditorReuse::Whole:
            // Looked up by name: set only when the record it carries is another (a widget
            // kept whole carries the very record).
            if (decision.reuse == EditorReuse::Value)
                decision.widget->setProperty("param", QVariant::fromValue(param));
            keptWidgets.push_back(decision.widget);
            break;
        case EditorReuse::None:
            // A new widget replaces the old one when setParameters places it. When no widget is
            // made, the old one is removed so the row shows its text.
            if (QWidget *widget = makeRowWidget(*decision.pending, locationDisplayTextProvider, gotoTargetTextProvider,
                                                readOnly)) {
                rowWidgets.emplace_back(decision.row, widget);
            } else if (decision.widget) {
                noteLayoutChange();
                tree->removeItemWidget(decision.row, decision.column);
            }
            break;
        }
    }
    return true;
}

void KvParamViewWidget::noteLayoutChange()
{
    // Acts once per refill. The first change turns off painting of the whole view and marks a
    // layout as due; the deferred step of setParameters turns painting on again.
    if (!refilling || layoutDue)
        return;
    layoutDue = true;
    setUpdatesEnabled(false);
}

QTreeWidgetItem *KvParamViewWidget::groupItemForPath(std::vector<QTreeWidgetItem *> &topLevel, BuiltByText &built,
                                                     const QStringList &path)
{
    // Walks the path from the top level, making each missing group under its parent and recording
    // it in built. For example, the path Clocks, Main reuses a Clocks group made earlier and adds
    // Main under it.
    QTreeWidgetItem *current = nullptr;
    for (const QString &name : path) {
        QTreeWidgetItem *found = built.value({current, name}, nullptr);
        if (!found) {
            found = makeGroupItem(name, tree->columnCount());
            if (current)
                current->addChild(found);
            else
                topLevel.push_back(found);
            built.insert({current, name}, found);
        }
        current = found;
    }
    return current;
}

void KvParamViewWidget::updateRowNotices(const NoticeProvider &noticeProvider)
{
    // Worked out first: when no row changes, the tree is not touched (resizing the name column
    // to its contents again measures every row).
    std::vector<std::pair<QTreeWidgetItem *, KvRowDisplay>> changes;
    // Rows whose id has no parameter, such as group items, are passed over.
    forEachItem(tree->invisibleRootItem(), [&](QTreeWidgetItem *item) {
        const QString id = item->data(0, Qt::UserRole).toString();
        const auto index = paramIndexById.find(id);
        if (index != paramIndexById.end()) {
            const ZelParamView *param = &params[std::size_t(index->second)];
            std::optional<RowHelp> &help = helpTexts[std::size_t(index->second)];
            // Help HTML and the display without notices are built lazily, once per parameter, and
            // kept in helpTexts until a refill finds the help changed.
            if (!help) {
                help = RowHelp{paramHelpHtml(*param), {}};
                help->plain = rowDisplay(param, nullptr, help->html);
            }
            const KvNoticeSet *notices = noticeProvider(deviceId, locationId, id);
            // A row with notices gets a display built from them and the cached help; any other row
            // reuses the cached plain display.
            KvRowDisplay display = notices && notices->size() > 0 ? rowDisplay(param, notices, help->html) : help->plain;
            if (!sameIcon(item->data(0, Qt::DecorationRole), display.icon)
                || item->data(0, Qt::ToolTipRole) != display.toolTip)
                changes.emplace_back(item, std::move(display));
        }
    });
    if (changes.empty())
        return;
    // During the writes the name column is fixed and the rows are taken as uniform in height. Both
    // are restored afterwards, so the column is sized to its contents once rather than per change.
    tree->setUpdatesEnabled(false);
    tree->setUniformRowHeights(true);
    tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    for (const auto &[item, display] : changes) {
        item->setData(0, Qt::DecorationRole, display.icon);
        item->setData(0, Qt::ToolTipRole, display.toolTip);
    }
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setUniformRowHeights(false);
    tree->setUpdatesEnabled(true);
}

void KvParamViewWidget::updateRowDisplay(const QString &paramId, const KvNoticeSet *notices)
{
    paramview::updateRowDisplay(paramById(paramId), findItem(paramId), notices);
}

const ZelParamView *KvParamViewWidget::paramById(const QString &paramId) const
{
    const auto it = paramIndexById.find(paramId);
    // The pointer points into params and is valid only until the next setParameters replaces that
    // vector.
    return it == paramIndexById.end() ? nullptr : &params[static_cast<size_t>(it->second)];
}

QTreeWidgetItem *KvParamViewWidget::findItem(const QString &paramId) const
{
    if (paramId.isEmpty())
        return nullptr;
    QTreeWidgetItem *match = nullptr;
    // A pre-order search in which the first row with the id wins; an empty id finds nothing.
    forEachItem(tree->invisibleRootItem(), [&](QTreeWidgetItem *item) {
        if (!match && item->data(0, Qt::UserRole).toString() == paramId)
            match = item;
    });
    return match;
}

ZelParamView KvParamViewWidget::currentParam() const
{
    QTreeWidgetItem *item = tree->currentItem();
    if (!item)
        return ZelParamView();
    const ZelParamView *param = paramById(item->data(0, Qt::UserRole).toString());
    return param ? *param : ZelParamView();
}

bool KvParamViewWidget::gotoParameter(const QString &paramId)
{
    QTreeWidgetItem *item = findItem(paramId);
    if (!item)
        return false;
    updateSelection(item);
    // Scrolling waits for pending layout work. The item is looked up again by id because a refill
    // in between may have replaced it.
    QTimer::singleShot(0, this, [this, paramId] {
        if (QTreeWidgetItem *again = findItem(paramId))
            tree->scrollToItem(again, QAbstractItemView::EnsureVisible);
    });
    return true;
}

void KvParamViewWidget::setResetToDefaultsHandler(
    const std::function<void(const QString &, const QString &, const QString &)> &handler)
{
    resetToDefaultsHandler = handler;
    resetAction->setVisible(static_cast<bool>(resetToDefaultsHandler));
}

void KvParamViewWidget::setParamVisibilityChangedHandler(const std::function<void(bool)> &handler)
{
    paramVisibilityChangedHandler = handler;
    toggleNonEditableAction->setVisible(static_cast<bool>(paramVisibilityChangedHandler));
}

std::vector<std::pair<QString, QIcon>> KvParamViewWidget::paramDisplayItems(const ZelParamView &param) const
{
    // Gives one text and icon pair per part of the value; paramDisplayText and the multi-value
    // button both build on it.
    switch (static_cast<ZelParamViewType>(param.type())) {
    case ZelParamViewType::BOOLEAN:
        // An editable boolean shows no text, because its check box shows the value.
        return {{param.editable() ? QString() : param.value(), QIcon()}};
    case ZelParamViewType::CHOICE:
    case ZelParamViewType::SIGNAL:
    case ZelParamViewType::MUX:
    case ZelParamViewType::PERSONALITY: {
        // For example, "a;b" gives two items, while an empty value gives one item for the empty
        // id, named by the empty entry setParameters puts first.
        QStringList parts = param.value().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            parts.append(QString());
        std::vector<std::pair<QString, QIcon>> items;
        for (const QString &part : parts) {
            bool listed = false;
            if (param.choiceInfo()) {
                for (const ZelParamChoiceEntryView &entry : param.choiceInfo()->choices()) {
                    if (entry.id() == part) {
                        items.emplace_back(entry.displayName(), choiceEntryStateIcon(entry));
                        listed = true;
                        break;
                    }
                }
            }
            // An id that no entry lists is named by the owner's provider, or shown as it is, and
            // gets the marker icon.
            if (!listed)
                items.emplace_back(choiceDisplayNameProvider
                                       ? choiceDisplayNameProvider(deviceId, locationId, param.id(), part)
                                       : part,
                                   itemStateIcon(3));
        }
        return items;
    }
    case ZelParamViewType::CUSTOM_TOOL:
        return {{tr("Launch %1").arg(param.displayName()), QIcon()}};
    case ZelParamViewType::DOC:
        return {{param.docInfo() ? param.docInfo()->linkText() : QString(), QIcon()}};
    case ZelParamViewType::BLOCK:
    case ZelParamViewType::PLACEMENT:
        if (param.choiceInfo())
            for (const ZelParamChoiceEntryView &entry : param.choiceInfo()->choices())
                if (entry.id() == param.value())
                    return {{entry.displayName(), QIcon()}};
        return {{param.value(), QIcon()}};
    default:
        return {{param.value(), QIcon()}};
    }
}

QString KvParamViewWidget::paramDisplayText(const ZelParamView &param) const
{
    const auto items = paramDisplayItems(param);
    // Multi-select choices join their names with line breaks and single-select ones with ';'.
    // Without choice information the text is empty. Other types use the first item's text.
    if (isType(param, ZelParamViewType::CHOICE) || isType(param, ZelParamViewType::SIGNAL) ||
        isType(param, ZelParamViewType::MUX)) {
        if (!param.choiceInfo())
            return QString();
        QStringList texts;
        for (const auto &item : items)
            texts.append(item.first);
        return texts.join(param.choiceInfo()->multiSelect() ? QStringLiteral("\n") : QStringLiteral(";"));
    }
    return items.empty() ? QString() : items.front().first;
}

// Filter

void KvParamViewWidget::applyFilter()
{
    // With an empty filter the tree page is always shown, even when no row is visible.
    const bool visible = filterItem(tree->invisibleRootItem());
    treePage->setCondition(visible || filterBox->lineEdit()->text().isEmpty());
}

// Returns whether the item stays visible. A parent is shown when any child is. A leaf, or a parent
// without visible children, is shown only when it is a matching parameter row. Hidden state is
// written only when it differs, and each write notes a layout change.
bool KvParamViewWidget::filterItem(QTreeWidgetItem *item)
{
    if (item->childCount() > 0) {
        bool anyVisible = false;
        for (int i = 0; i < item->childCount(); ++i)
            anyVisible = filterItem(item->child(i)) || anyVisible;
        if (anyVisible) {
            if (item->isHidden()) {
                noteLayoutChange();
                item->setHidden(false);
            }
            return true;
        }
    }
    // Group items and the root never match on their own, so a group with no visible rows stays
    // hidden even with no filter.
    const bool shown = !isGroupItem(item) && item != tree->invisibleRootItem() && rowMatchesFilter(item);
    if (item->isHidden() == shown) {
        noteLayoutChange();
        item->setHidden(!shown);
    }
    return shown;
}

bool KvParamViewWidget::rowMatchesFilter(QTreeWidgetItem *item) const
{
    const QString text = filterBox->lineEdit()->text();
    if (text.isEmpty())
        return true;
    // Matched against the searchable texts in UserRole+2, which are the name and the value text
    // rather than the shown text. Then every choice entry's name is tried, so a choice row also
    // matches by any of its options.
    for (int c = 0; c < item->columnCount(); ++c)
        if (item->data(c, Qt::UserRole + 2).toString().contains(text, Qt::CaseInsensitive))
            return true;
    const ZelParamView *param = paramById(item->data(0, Qt::UserRole).toString());
    if (param && param->choiceInfo())
        for (const ZelParamChoiceEntryView &entry : param->choiceInfo()->choices())
            if (entry.displayName().contains(text, Qt::CaseInsensitive))
                return true;
    return false;
}

// State

namespace {

// Every write has the settings file saved and flushed to disk anew: an unchanged value is
// left alone (a refill saves the state it finds).
void setChangedValue(QSettings &settings, const QString &key, const QVariant &value)
{
    const QVariant stored = settings.value(key);
    const bool same = value.typeId() == QMetaType::QStringList
                          ? stored.isValid() && stored.toStringList() == value.toStringList()
                          : stored.isValid() && stored.toString() == value.toString();
    if (!same)
        settings.setValue(key, value);
}

} // namespace

void KvParamViewWidget::saveTreeState()
{
    QSettings *settings = KvAppSettings::settings();
    settings->beginGroup(settingsGroup());
    setChangedValue(*settings, QStringLiteral("currentSelection"), currentParam().id());
    // Folding is saved only after the first restore, so a tree that has not yet been restored
    // cannot overwrite the stored groups.
    if (stateRestored) {
        QStringList collapsed;
        forEachItem(tree->invisibleRootItem(), [&collapsed](QTreeWidgetItem *item) {
            // Only groups and rows with children can fold, so only they are recorded.
            if (!item->isExpanded() && (isGroupItem(item) || item->childCount() > 0))
                collapsed.append(itemPath(item));
        });
        // The development group is always recorded as collapsed, so it starts folded.
        collapsed.append(hiddenGroupName());
        setChangedValue(*settings, QStringLiteral("collapsedGroups"), collapsed);
    }
    settings->endGroup();
}

void KvParamViewWidget::restoreTreeState()
{
    // Signals are cut so that folding changes made here save nothing midway. Row sizing is
    // suspended; if the tree flags sizing as pending, the row size hints are updated once at the
    // end.
    connectCollapseSignals(false);
    tree->sizingSuspended = true;
    QSettings *settings = KvAppSettings::settings();
    settings->beginGroup(settingsGroup());
    const QString selection = settings->value(QStringLiteral("currentSelection")).toString();
    const QStringList collapsed = settings->value(QStringLiteral("collapsedGroups")).toStringList();
    settings->endGroup();
    // An empty or unknown stored id selects nothing.
    gotoParameter(selection);
    // Expanded exactly where the stored list does not name the row; a refill of the same
    // rows finds them so already and leaves the tree's layout alone.
    bool asStored = true;
    forEachItem(tree->invisibleRootItem(), [&](QTreeWidgetItem *item) {
        // The tree is as stored when every row with children is collapsed exactly where its path
        // is listed. For example, an expanded group whose path is listed breaks that and forces
        // the full restore below.
        if (asStored && item->childCount() > 0)
            asStored = item->isExpanded() != ((isGroupItem(item) || item->childCount() > 0)
                                              && collapsed.contains(itemPath(item)));
    });
    if (!asStored) {
        noteLayoutChange();
        // Everything is expanded first and then the listed paths are collapsed, so rows the list
        // does not name, new ones included, start expanded.
        expandAll(false);
        if (!collapsed.isEmpty()) {
            forEachItem(tree->invisibleRootItem(), [&collapsed](QTreeWidgetItem *item) {
                if ((isGroupItem(item) || item->childCount() > 0) && collapsed.contains(itemPath(item)))
                    item->setExpanded(false);
            });
        }
    }
    stateRestored = true;
    connectCollapseSignals(true);
    tree->sizingSuspended = false;
    if (tree->sizingPending) {
        tree->sizingPending = false;
        updateRowSizeHints(tree);
    }
}

// Slots

void KvParamViewWidget::resetToDefaultsActionHandler()
{
    const QPointer<KvParamViewWidget> self(this);
    // Copied before the box, because a refill during it may change these members; the reset
    // applies to the location the question named.
    const QString name = locationDisplayName;
    const QString device = deviceId;
    const QString location = locationId;
    // The name comes from the back end: shown as plain text.
    const int answer = execPlainBox(this, QMessageBox::Question,
                                    tr("Are you sure you want to reset the parameter values for '%1'?").arg(name),
                                    QMessageBox::Yes | QMessageBox::No);
    if (self && answer == QMessageBox::Yes)
        handleResetToDefaults(device, location, name);
}

void KvParamViewWidget::toggleNonEditableParamVisibility()
{
    handleParamVisibilityChanged();
}

void KvParamViewWidget::collapseAll(bool saveState)
{
    // Only the collapse signal is cut. collapseAll emits itemCollapsed per item, which would
    // otherwise save the state once for each item.
    disconnect(tree, &QTreeWidget::itemCollapsed, this, &KvParamViewWidget::handleItemCollapsedStateChange);
    tree->collapseAll();
    connect(tree, &QTreeWidget::itemCollapsed, this, &KvParamViewWidget::handleItemCollapsedStateChange,
            Qt::UniqueConnection);
    if (saveState)
        saveTreeState();
}

void KvParamViewWidget::expandAll(bool saveState)
{
    // Only the expand signal is cut, for the same reason as in collapseAll; restoreTreeState
    // passes false and saves nothing.
    disconnect(tree, &QTreeWidget::itemExpanded, this, &KvParamViewWidget::handleItemCollapsedStateChange);
    tree->expandAll();
    connect(tree, &QTreeWidget::itemExpanded, this, &KvParamViewWidget::handleItemCollapsedStateChange,
            Qt::UniqueConnection);
    if (saveState)
        saveTreeState();
}

void KvParamViewWidget::setFilter(QString)
{
    applyFilter();
}

void KvParamViewWidget::updateSelection(QTreeWidgetItem *item)
{
    tree->clearSelection();
    tree->setCurrentItem(item);
}

void KvParamViewWidget::handleParamEditorValueChanged()
{
    // The editor is the sender. Its record is in "param" and its value in its user property.
    const QPointer<QWidget> editor = qobject_cast<QWidget *>(sender());
    if (!editor)
        return;
    ZelParamView param = editor->property("param").value<ZelParamView>();
    const QMetaProperty user = userPropertyOf(editor->metaObject());
    const QVariant value = user.isValid() ? user.read(editor) : QVariant();

    // A custom tool is launched rather than committed, and only when the button press has set the
    // launch flag; the row is selected either way.
    if (isType(param, ZelParamViewType::CUSTOM_TOOL)) {
        gotoParameter(param.id());
        if (value.toBool() && param.customToolInfo())
            handleLaunchCustomTool(*param.customToolInfo());
        return;
    }

    QString text;
    // For example, a checked box gives boolToString(true), a list of a and b gives "a;b", and a
    // line edit's text is trimmed.
    switch (value.typeId()) {
    case QMetaType::Bool:
        text = boolToString(value.toBool());
        break;
    case QMetaType::QStringList:
        text = value.toStringList().join(QLatin1Char(';'));
        break;
    default:
        text = value.toString().trimmed();
        break;
    }
    // Nothing is committed when the text equals the record's value, so an editor reporting an
    // unchanged value does nothing.
    if (text == param.value())
        return;

    const QPointer<KvParamViewWidget> self(this);
    gotoParameter(param.id());
    // The view's and the editor's signals are blocked during the hook, so any change the hook
    // makes to the editor reports nothing back. A refill in the hook may delete the editor, hence
    // the guards below.
    const bool viewBlocked = blockSignals(true);
    const bool editorBlocked = editor->blockSignals(true);
    const quint64 generation = refillGeneration;
    handleCommitUserEditHandler(param, text);
    if (editor)
        editor->blockSignals(editorBlocked);
    if (!self)
        return;
    blockSignals(viewBlocked);
    // A refill during the hook gave an editor it kept the refill's record: that one stands.
    param.setValue(text);
    if (editor && generation == refillGeneration)
        editor->setProperty("param", QVariant::fromValue(param));
}

void KvParamViewWidget::updateSelectionFromWidget()
{
    // The sender's record names the row to select.
    if (QObject *source = sender())
        gotoParameter(source->property("param").value<ZelParamView>().id());
}

void KvParamViewWidget::currentItemChanged()
{
    handleSelectionChanged(currentParam());
}

void KvParamViewWidget::handleItemCollapsedStateChange()
{
    saveTreeState();
}

void KvParamViewWidget::handleCommitUserEditHandler(ZelParamView param, QString paramValue)
{
    if (commitUserEditHandler)
        commitUserEditHandler(param, paramValue);
}

void KvParamViewWidget::handleGotoSignal(QString signalDeviceId, QString signalId)
{
    if (gotoSignalHandler)
        gotoSignalHandler(signalDeviceId, signalId);
}

void KvParamViewWidget::handleGotoLocation(QString targetDeviceId, QString targetLocationId, QString paramId)
{
    if (gotoLocationHandler)
        gotoLocationHandler(targetDeviceId, targetLocationId, paramId);
}

void KvParamViewWidget::handleGotoResource(QString identifierName)
{
    if (gotoResourceHandler)
        gotoResourceHandler(identifierName);
}

void KvParamViewWidget::handleLaunchCustomTool(ZelCustomToolView info)
{
    if (launchCustomToolHandler)
        launchCustomToolHandler(info);
}

void KvParamViewWidget::handleResetToDefaults(QString infoDeviceId, QString infoId, QString infoDisplayName)
{
    if (resetToDefaultsHandler)
        resetToDefaultsHandler(infoDeviceId, infoId, infoDisplayName);
}

void KvParamViewWidget::handleSelectionChanged(ZelParamView param)
{
    if (selectionChangedHandler)
        selectionChangedHandler(param);
}

void KvParamViewWidget::handleParamVisibilityChanged()
{
    // The handler gets true when non-editable parameters should be shown, that is, when the toggle
    // is unchecked.
    if (paramVisibilityChangedHandler)
        paramVisibilityChangedHandler(!toggleNonEditableAction->isChecked());
}

// Rows and editors

QUrl allowedDocumentUrl(const QString &link, const QStringList &folders, const QString &baseFolder)
{
    // A web address with a host is returned as it is. Any scheme other than file or none gives an
    // invalid URL.
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty())
        return url;
    if (!url.isValid() || !(scheme.isEmpty() || scheme == QLatin1String("file")))
        return QUrl();
    QString local = scheme.isEmpty() ? link : url.toLocalFile();
    // A relative path is resolved against the base folder and refused when there is no base
    // folder.
    if (QDir::isRelativePath(local)) {
        if (baseFolder.isEmpty())
            return QUrl();
        local = QDir(baseFolder).filePath(local);
    }
    const QFileInfo file(local);
    // The canonical path resolves links and ".." so that the folder check sees the real location.
    // A missing file gives an empty path and is refused.
    const QString path = file.canonicalFilePath();
    if (path.isEmpty() || !file.isFile())
        return QUrl();
    for (const QString &folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // Comparing with the folder plus "/" stops, for example, /lib/docs2/a.pdf from passing as
        // inside /lib/docs.
        if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')))
            return QUrl::fromLocalFile(path);
    }
    return QUrl();
}

void KvParamViewWidget::openDocumentLink(const QString &link)
{
    const QStringList folders = documentFolders ? documentFolders() : QStringList();
    const QString base = documentBaseFolder ? documentBaseFolder(deviceId) : QString();
    const QUrl url = allowedDocumentUrl(link, folders, base);
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
        return;
    }
    // The address comes from the design: shown as plain text.
    const QString text = folders.isEmpty()
        ? tr("The document link \"%1\" was not opened: only web addresses are opened.").arg(link)
        : tr("The document link \"%1\" was not opened: only web addresses and existing files of the design's "
             "device-support libraries are opened.")
              .arg(link);
    execPlainBox(this, QMessageBox::Warning, text, QMessageBox::Ok);
}

// Builds the editor widget for a parameter's type, wires its signals to the view, disables it or
// its inner control when the design is read-only, stores the record in "param" and returns it.
// Types without an editor, and image editors that cannot be made, give null.
QWidget *KvParamViewWidget::makeEditor(const ZelParamView &param, bool designReadOnly)
{
    const QVariant record = QVariant::fromValue(param);
    // Every composite editor reports finished edits for commit and user interaction for selection.
    auto wireChoice = [this](auto *widget) {
        using W = std::remove_pointer_t<decltype(widget)>;
        connect(widget, &W::editingFinished, this, &KvParamViewWidget::handleParamEditorValueChanged);
        connect(widget, &W::userInteractionDetected, this, &KvParamViewWidget::updateSelectionFromWidget);
    };
    auto nameProvider = [this](const QString &paramId, const QString &entryId) {
        return choiceDisplayNameProvider ? choiceDisplayNameProvider(deviceId, locationId, paramId, entryId)
                                         : entryId;
    };
    // Gives the widget the value's ids, the display items and the entries. Block and personality
    // parameters drop empty ids, while choices and signals keep them, so an empty value gives one
    // empty id.
    auto multiValue = [&](KvParamMultiValueWidget *widget, bool skipEmpty) {
        const QStringList ids =
            param.value().split(QLatin1Char(';'), skipEmpty ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
        KvEditButtonItems items;
        for (const auto &[text, icon] : paramDisplayItems(param))
            items.emplace_back(text, icon);
        widget->setValue(items, param.displayName(), ids, param.choiceInfo()->choices());
        wireChoice(widget);
    };

    QWidget *editor = nullptr;
    switch (static_cast<ZelParamViewType>(param.type())) {
    case ZelParamViewType::BOOLEAN: {
        auto *box = new QCheckBox;
        box->setEnabled(!designReadOnly);
        box->setObjectName(QStringLiteral("TEST_BOOL_EDITOR"));
        box->setChecked(boolEditorChecked(param.value()));
        connect(box, &QCheckBox::clicked, this, &KvParamViewWidget::updateSelectionFromWidget);
        // Each state change commits; a click only selects the row.
        connect(box, &QCheckBox::stateChanged, this, &KvParamViewWidget::handleParamEditorValueChanged);
        editor = box;
        break;
    }
    case ZelParamViewType::RANGE:
    case ZelParamViewType::STRING: {
        auto *line = new QLineEdit;
        line->setEnabled(!designReadOnly);
        const bool number = isType(param, ZelParamViewType::RANGE);
        line->setObjectName(number ? QStringLiteral("TEST_NUMBER_EDITOR") : QStringLiteral("TEST_STRING_EDITOR"));
        line->setText(param.value());
        if (number && param.editable() && param.rangeInfo())
            line->setStatusTip(numberEditorStatusTip(*param.rangeInfo()));
        connect(line, &QLineEdit::editingFinished, this, &KvParamViewWidget::handleParamEditorValueChanged);
        line->setFrame(false);
        editor = line;
        break;
    }
    case ZelParamViewType::DOC: {
        auto *label = new QLabel;
        label->setWordWrap(true);
        label->setContentsMargins(4, 4, 4, 4);
        label->setObjectName(QStringLiteral("TEST_DOC_EDITOR"));
        label->setOpenExternalLinks(false);
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Both the link and its text are escaped, so the value cannot add markup. The label does
        // not open the link itself; openDocumentLink decides whether it opens.
        label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(param.value().toHtmlEscaped(), paramDisplayText(param).toHtmlEscaped()));
        const QString link = param.value();
        connect(label, &QLabel::linkActivated, this, [this, link] { openDocumentLink(link); });
        editor = label;
        break;
    }
    case ZelParamViewType::CUSTOM_TOOL: {
        auto *widget = new KvParamCustomWidget(paramDisplayText(param));
        widget->setEnabled(!designReadOnly);
        wireChoice(widget);
        editor = widget;
        break;
    }
    case ZelParamViewType::CHOICE:
        if (param.choiceInfo()->multiSelect()) {
            auto *widget = new KvParamMultiChoiceWidget(deviceId);
            widget->setEnabled(!designReadOnly);
            multiValue(widget, false);
            editor = widget;
        } else {
            auto *widget = new KvParamChoiceWidget(param.id());
            widget->setEnabled(!designReadOnly);
            widget->displayNameProvider = nameProvider;
            widget->setChoices(param.value(), param.choiceInfo()->choices());
            wireChoice(widget);
            editor = widget;
        }
        break;
    case ZelParamViewType::SIGNAL:
        if (param.choiceInfo()->multiSelect()) {
            auto *widget = new KvParamMultiSignalWidget(deviceId);
            // For these editors only the inner button or combo is disabled, not the whole widget.
            widget->button()->setEnabled(!designReadOnly);
            multiValue(widget, false);
            editor = widget;
        } else {
            auto *widget = new KvParamSingleSignalWidget(deviceId, param.id());
            widget->combo()->setEnabled(!designReadOnly);
            widget->setChoices(param.value(), param.choiceInfo()->choices());
            wireChoice(widget);
            editor = widget;
        }
        break;
    case ZelParamViewType::BLOCK:
    case ZelParamViewType::PERSONALITY:
        if (param.choiceInfo()->multiSelect()) {
            auto *widget = new KvParamMultiChoiceWidget(deviceId);
            widget->button()->setEnabled(!designReadOnly);
            multiValue(widget, true);
            editor = widget;
        } else {
            auto *widget = new KvParamSingleBlockWidget(param.id());
            widget->combo()->setEnabled(!designReadOnly);
            widget->displayNameProvider = nameProvider;
            widget->setChoices(param.value(), param.choiceInfo()->choices());
            wireChoice(widget);
            editor = widget;
        }
        break;
    case ZelParamViewType::PLACEMENT: {
        auto *widget = new KvParamChoiceWidget(param.id());
        widget->combo()->setEnabled(!designReadOnly);
        widget->setChoices(param.value(), param.choiceInfo()->choices());
        wireChoice(widget);
        editor = widget;
        break;
    }
    case ZelParamViewType::IMAGE:
        if (param.isOutsetImage()) {
            // An outset image shows a link that goes to this very parameter in the current
            // location.
            auto *label = new QLabel(this);
            label->setOpenExternalLinks(false);
            label->setTextFormat(Qt::RichText);
            const QString text = param.imageInfo()->outsetLinkText().toHtmlEscaped();
            label->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(text));
            const QString paramId = param.id();
            connect(label, &QLabel::linkActivated, this,
                    [this, paramId] { handleGotoLocation(deviceId, locationId, paramId); });
            editor = label;
        } else {
            editor = createImageParamEditor(param, nullptr);
            if (editor)
                editor->setObjectName(QStringLiteral("TEST_IMAGE_EDITOR"));
        }
        break;
    default:
        return nullptr;
    }
    if (!editor)
        return nullptr;
    const bool inlineImage = isType(param, ZelParamViewType::IMAGE) && !param.isOutsetImage();
    // Inline image editors keep their own minimum width. Every other editor takes its size hint as
    // its minimum, and the value column's width is derived from these minimums.
    if (!inlineImage)
        editor->setMinimumWidth(editor->sizeHint().width());
    editor->setProperty("param", record);
    return editor;
}

void KvParamViewWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange)
        return;
    // Go-to buttons are found by object name and given the link icon again, so the icon follows
    // the new palette.
    for (QPushButton *button : findChildren<QPushButton *>(QStringLiteral("TEST_GOTO")))
        button->setIcon(linkIcon());
}

QWidget *KvParamViewWidget::makeRowContainer(const QList<QWidget *> &widgets)
{
    auto *container = new QWidget(this);
    auto *layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0);
    // The minimum width is the laid-out width plus 8 pixels; setParameters sizes the value column
    // from it.
    container->setMinimumWidth(container->sizeHint().width() + 8);
    return container;
}

std::vector<KvParamViewWidget::GotoTarget>
KvParamViewWidget::gotoTargetsForParameter(const ZelParamView &param, const TextProvider &locationDisplayTextProvider,
                                           const TextProvider &gotoTargetTextProvider)
{
    // The actions hold a guard and copies of the ids, so they do nothing once the view is gone and
    // do not depend on the record staying alive.
    const QPointer<KvParamViewWidget> self(this);
    const QString device = deviceId;
    std::vector<GotoTarget> targets;
    for (const auto &target : param.gotoLocations()) {
        const QString targetLocation = target.first;
        const QString targetParam = target.second;
        const QString label =
            gotoTargetTextProvider ? gotoTargetTextProvider(device, targetLocation, targetParam) : QString();
        // Targets for which the provider gives no label are left out, as are all of them when
        // there is no provider.
        if (label.isEmpty())
            continue;
        // Copied by name: clang does not capture structured bindings.
        targets.push_back({label, [self, device, location = targetLocation, parameter = targetParam] {
                               if (self)
                                   self->handleGotoLocation(device, location, parameter);
                           }});
    }

    const QString value = param.value();
    const QList<ZelParamChoiceEntryView> entries =
        param.choiceInfo() ? param.choiceInfo()->choices() : QList<ZelParamChoiceEntryView>();
    switch (static_cast<ZelParamViewType>(param.type())) {
    case ZelParamViewType::BLOCK:
        if (!value.isEmpty()) {
            for (const ZelParamChoiceEntryView &entry : entries) {
                if (entry.id() == value) {
                    const QString id = entry.id();
                    targets.push_back({entry.displayName(), [self, id] {
                                           if (self)
                                               self->handleGotoResource(id);
                                       }});
                    break;
                }
            }
        }
        break;
    case ZelParamViewType::PLACEMENT:
        if (!value.isEmpty()) {
            static const QString autoPlaced = QStringLiteral("AUTOPLACED");
            // A leading AUTOPLACED is stripped; for example, "AUTOPLACEDloc3" leads to location
            // "loc3".
            const QString placed = value.startsWith(autoPlaced) ? value.mid(autoPlaced.size()) : value;
            const QString label =
                locationDisplayTextProvider ? locationDisplayTextProvider(device, placed, QString()) : placed;
            const QString paramId = param.id();
            targets.push_back({label, [self, device, placed, paramId] {
                                   if (self)
                                       self->handleGotoLocation(device, placed, paramId);
                               }});
        }
        break;
    case ZelParamViewType::SIGNAL:
    case ZelParamViewType::PERSONALITY: {
        const QStringList ids = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (ids.isEmpty())
            break;
        const bool signal = isType(param, ZelParamViewType::SIGNAL);
        for (const ZelParamChoiceEntryView &entry : selectedChoiceEntries(ids, entries)) {
            if (signal) {
                const QString id = entry.id();
                targets.push_back({entry.displayName(), [self, device, id] {
                                       if (self)
                                           self->handleGotoSignal(device, id);
                                   }});
            } else {
                // A personality entry leads to its own device and location, not to the current
                // device's.
                const QString entryDevice = entry.locationDeviceId();
                const QString entryLocation = entry.locationId();
                targets.push_back({entry.displayName(), [self, entryDevice, entryLocation] {
                                       if (self)
                                           self->handleGotoLocation(entryDevice, entryLocation, QString());
                                   }});
            }
        }
        break;
    }
    default:
        break;
    }
    return targets;
}

QPushButton *KvParamViewWidget::makeGotoButton(const std::vector<GotoTarget> &targets)
{
    if (targets.empty())
        return nullptr;
    const QPointer<KvParamViewWidget> self(this);
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("TEST_GOTO"));
    button->setIconSize(QSize(16, 16));
    button->setIcon(linkIcon());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    button->setFixedWidth(button->sizeHint().width());
    button->setToolTip(tr("Go to resource"));
    connect(button, &QPushButton::clicked, this, [self, targets] {
        // A refill during the dialog deletes the button; work on copies.
        const std::vector<GotoTarget> kept = targets;
        if (!self)
            return;
        // A single target runs at once. Several targets are offered in a dialog, and the chosen
        // action runs after the dialog has been deleted.
        if (kept.size() == 1) {
            if (kept.front().action)
                kept.front().action();
            return;
        }
        const QPointer<KvGotoDialog> dialog = new KvGotoDialog(self);
        for (const GotoTarget &target : kept)
            dialog->addTarget(target.label, target.action);
        const int result = dialog->exec();
        if (!dialog)
            return;
        const std::function<void()> action = result == QDialog::Accepted ? dialog->selectedAction() : nullptr;
        delete dialog.data();
        if (action)
            action();
    });
    return button;
}

KvTreeWidgetItem *KvParamViewWidget::buildParameterRow(std::vector<PendingRow> &pendingRows, std::size_t paramIndex,
                                                       const QString &displayName,
                                                       const TextProvider &locationDisplayTextProvider,
                                                       const TextProvider &gotoTargetTextProvider)
{
    const ZelParamView &param = params[paramIndex];
    // An outset image whose link is hidden gets no row.
    if (rowHiddenForOutsetImage(param))
        return nullptr;
    auto *item = new KvTreeWidgetItem;
    const QVariant record = QVariant::fromValue(param);
    // Every column carries the id and the record, so a row is found by id, and its record compared
    // whole, from any column.
    for (int c = 0; c < tree->columnCount(); ++c) {
        item->setData(c, Qt::UserRole, param.id());
        item->setData(c, Qt::UserRole + 1, record);
    }
    const QString valueText = paramDisplayText(param);
    // A position-1 image shows no name, because its widget spans the row.
    if (!(isType(param, ZelParamViewType::IMAGE) && param.isPosition1Image()))
        item->setText(0, displayName);
    // UserRole+2 holds the texts the filter searches, the name even for a row that shows none.
    item->setData(0, Qt::UserRole + 2, displayName);
    item->setData(1, Qt::UserRole + 2, valueText);

    // Editable parameters, images and documents get a widget. Any other parameter shows its value
    // as text next to the lock icon, or as a label beside a go-to button when it has targets.
    const bool withEditor =
        param.editable() || isType(param, ZelParamViewType::IMAGE) || isType(param, ZelParamViewType::DOC);
    if (withEditor) {
        pendingRows.push_back({item, paramIndex, {}});
        return item;
    }
    item->setData(1, Qt::DecorationRole, lockIcon());
    std::vector<GotoTarget> targets = gotoTargetsForParameter(param, locationDisplayTextProvider, gotoTargetTextProvider);
    if (targets.empty())
        item->setText(1, valueText);
    else
        pendingRows.push_back({item, paramIndex, std::move(targets)});
    return item;
}

QWidget *KvParamViewWidget::makeRowWidget(PendingRow &row, const TextProvider &locationDisplayTextProvider,
                                          const TextProvider &gotoTargetTextProvider, bool designReadOnly)
{
    // An editor gets a go-to button in front of it when the parameter has targets. A row without
    // an editor gets its stored button and a label, or null when it has no targets.
    const ZelParamView &param = params[row.param];
    const bool withEditor =
        param.editable() || isType(param, ZelParamViewType::IMAGE) || isType(param, ZelParamViewType::DOC);
    if (withEditor) {
        QWidget *editor = makeEditor(param, designReadOnly);
        if (!editor)
            return nullptr;
        if (QPushButton *button = makeGotoButton(
                gotoTargetsForParameter(param, locationDisplayTextProvider, gotoTargetTextProvider)))
            return makeRowContainer({button, editor});
        return editor;
    }
    QPushButton *button = makeGotoButton(row.targets);
    if (!button)
        return nullptr;
    auto *label = new QLabel(paramDisplayText(param), this);
    // Plain text, so the value from the design shows exactly as written.
    label->setTextFormat(Qt::PlainText);
    return makeRowContainer({button, label});
}

} // namespace velden::config_toolkit::paramview
