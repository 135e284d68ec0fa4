// Lock and notice state of the rows, the saved view state and the Visualizations page.

#include "panels/zellocationinfowidget.h"

#include "panels/kvpanelmanagercall.h"
#include "panels/zellocationinfotree.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/notices/kvapplicationlocation.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/paramview/zelframedoutsetparamwidget.h"
#include "toolkit/paramview/zelparamimagefactory.h"
#include "toolkit/paramview/zeloutsetparamwidget.h"
#include "toolkit/paramview/zelverticalcontainerwidget.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace velden::base_configurator {

using config_toolkit::IZelVerticalContainerMemberWidget;
using config_toolkit::KvNoticeSet;
using config_toolkit::KvNoticeType;
using config_toolkit::ZelParamView;
using config_toolkit::ZelVerticalContainerWidget;

namespace {

// The QSettings group that saveState and restoreState both enter, so the splitter and expanded
// keys of this panel stay apart from other settings.
const QString kSettingsGroup = QStringLiteral("KvLocationInfoWidget");

// True only when the kind has an entry holding at least one reason; an entry with an empty list
// counts as no reason.
bool hasReasons(const std::map<int, QStringList> &reasons, int kind)
{
    const auto it = reasons.find(kind);
    return it != reasons.end() && !it->second.isEmpty();
}

} // namespace

const KvNoticeType &lockedEnabledNoticeType()
{
    // Built once, on first call; the code is one less than the error type's code, and both locked
    // types share that code, so they differ only by name and icon.
    static const KvNoticeType type = [] {
        const QString name = QCoreApplication::translate("ZelLocationInfoWidget", "Locked Enabled");
        return KvNoticeType(KvNoticeType::error().code() - 1, name, name,
                            QIcon(QStringLiteral(":/images/locked_enabled")));
    }();
    return type;
}

const KvNoticeType &lockedDisabledNoticeType()
{
    static const KvNoticeType type = [] {
        const QString name = QCoreApplication::translate("ZelLocationInfoWidget", "Locked Disabled");
        return KvNoticeType(KvNoticeType::error().code() - 1, name, name,
                            QIcon(QStringLiteral(":/images/locked_disabled")));
    }();
    return type;
}

// Returns a reference: the static empty map for an unknown id, else the stored entry, which
// reloadLockReasons clearing the map leaves dangling.
const std::map<int, QStringList> &ZelLocationInfoWidget::lockReasons(const QString &id) const
{
    static const std::map<int, QStringList> none;
    const auto it = m_lockReasons.find(id);
    return it == m_lockReasons.end() ? none : it->second;
}

// A location is locked when its reasons of the kind matching its current state are non-empty:
// reasons {ENABLED: ["x"]} lock an enabled location but not a disabled one. Group rows, with the
// empty id, are judged by DISABLED reasons only.
bool ZelLocationInfoWidget::isLocationLocked(const QString &id)
{
    const auto it = m_lockReasons.find(id);
    if (it == m_lockReasons.end())
        return false;
    if (!id.isEmpty() && locationEnabled(id))
        return hasReasons(it->second, ENABLED);
    return hasReasons(it->second, DISABLED);
}

void ZelLocationInfoWidget::reloadLockReasons()
{
    // Cleared first so that ids no longer in any category lose their reasons; without a model the
    // map stays empty and nothing is locked.
    m_lockReasons.clear();
    if (!m_model)
        return;
    // Only the first category with a given display name is queried; a later category with the same
    // name is skipped whole.
    std::set<QString> seen;
    for (const KvHwResourceCategory &category : m_categories) {
        if (!seen.insert(category.displayName).second)
            continue;
        for (const QString &id : m_model->locationIds(category)) {
            // An id listed in several categories is asked once.
            if (m_lockReasons.find(id) == m_lockReasons.end())
                m_lockReasons.emplace(id, askLockReason(id));
        }
    }
}

void ZelLocationInfoWidget::updateLockAndNoticeIcons(KvLocationInfoModel *model)
{
    // The tree model's dataChanged connection is dropped while icons are written, so these writes
    // do not reach dataModelChanged.
    connectDataModel(false);
    {
        // Scoped so the bulk update ends before the connection is made again.
        const ZelLocationInfoTreeBulkUpdate bulk(m_tree);
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            setRowIconAndToolTip(*it, model);
    }
    connectDataModel(true);
}

void ZelLocationInfoWidget::setRowIconAndToolTip(QTreeWidgetItem *row, KvLocationInfoModel *model)
{
    const QString id = row->data(0, LocationIdRole).toString();
    // Without a model the row starts from an empty notice set, so only a lock can give it an icon.
    KvNoticeSet notices = model ? model->notices(id) : config_toolkit::KvNotices();
    const bool locked = isLocationLocked(id);
    if (locked) {
        const std::map<int, QStringList> &reasons = lockReasons(id);
        // Reasons of every kind are merged, duplicates dropped in first-seen order, and joined
        // with blank lines into the text of one extra lock notice.
        QStringList texts;
        for (const auto &[kind, list] : reasons) {
            for (const QString &text : list) {
                if (!texts.contains(text))
                    texts.append(text);
            }
        }
        // The lock notice type depends on whether any ENABLED reason exists, not on the location's
        // current state.
        notices.add(hasReasons(reasons, ENABLED) ? lockedEnabledNoticeType() : lockedDisabledNoticeType(),
                    std::make_shared<config_toolkit::KvApplicationLocation>(), texts.join(QStringLiteral("\n\n")),
                    {});
    }
    // With nothing to show, icon and tool tip are cleared only when set, so untouched rows cause
    // no prepareForChange; the key is dropped so a later notice is drawn again.
    if (notices.size() == 0) {
        if (row->data(0, Qt::DecorationRole).isValid() || row->data(0, Qt::ToolTipRole).isValid()) {
            m_tree->prepareForChange();
            row->setData(0, Qt::DecorationRole, QVariant());
            row->setData(0, Qt::ToolTipRole, QVariant());
        }
        m_iconKeys.erase(id);
        return;
    }

    // At most five notices of each type, most severe type first. The helper escapes every
    // text, so nothing of the back end becomes markup.
    const QList<KvNoticeType> types = notices.distinctTypes();
    QString text;
    for (const KvNoticeType &type : types) {
        KvNoticeSet ofType;
        for (const config_toolkit::KvNotice &notice : notices.notices()) {
            if (notice.type() == type)
                ofType.add(notice.type(), notice.location(), notice.message(), notice.fixups());
        }
        text += ofType.formatNoticesHtml(5);
    }
    // Plain text is escaped and wrapped in body tags so the tool tip is shown as rich text either
    // way.
    const QString toolTip = text.isEmpty() || Qt::mightBeRichText(text)
                                ? text
                                : QStringLiteral("<body>") + text.toHtmlEscaped() + QStringLiteral("</body>");
    // The icon follows from the lock and the types, the tool tip from the texts: a row that
    // would show the same again is left alone.
    QString key = toolTip + QLatin1Char('\x1f') + QString::number(locked);
    for (const KvNoticeType &type : types)
        key += QLatin1Char('\x1f') + QString::number(type.code()) + type.name();
    // Group rows share the empty id: only location rows are remembered.
    const auto known = id.isEmpty() ? m_iconKeys.end() : m_iconKeys.find(id);
    // The decoration check still redraws a row whose icon was cleared elsewhere even though its
    // key matches.
    if (known != m_iconKeys.end() && known->second == key && row->data(0, Qt::DecorationRole).isValid())
        return;
    if (!id.isEmpty())
        m_iconKeys[id] = key;
    m_tree->prepareForChange();

    // A locked row with more than one notice type gets a composite icon: the first type's icon in
    // a square at the left edge, the second's at the right. With an icon size of 32x16 the squares
    // start at x 0 and x 16; further types are not drawn.
    if (locked && types.size() > 1) {
        const QSize size = m_tree->iconSize();
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            // The painter is scoped so it finishes before the pixmap becomes an icon.
            QPainter painter(&pixmap);
            const int side = size.height();
            types.at(0).icon().paint(&painter, QRect(0, 0, side, side), Qt::AlignLeft);
            types.at(1).icon().paint(&painter, QRect(size.width() - side, 0, side, side), Qt::AlignRight);
        }
        row->setData(0, Qt::DecorationRole, QIcon(pixmap));
    } else {
        // Otherwise the single icon of the most severe type.
        row->setData(0, Qt::DecorationRole, notices.mostSevereType().icon());
    }

    row->setData(0, Qt::ToolTipRole, toolTip);
}

void ZelLocationInfoWidget::saveState(QSettings *settings)
{
    if (!settings)
        return;
    settings->beginGroup(kSettingsGroup);
    if (m_splitter)
        settings->setValue(QStringLiteral("splitter"), m_splitter->saveState());
    QStringList expanded;
    // Expanded rows are saved by their ItemPathRole value, so restoreState can match them in a
    // tree built anew.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->isExpanded())
            expanded.append((*it)->data(0, ItemPathRole).toString());
    }
    settings->setValue(QStringLiteral("expanded"), expanded);
    settings->endGroup();
}

void ZelLocationInfoWidget::restoreState(QSettings *settings)
{
    if (!settings)
        return;
    settings->beginGroup(kSettingsGroup);
    // A missing or empty splitter entry leaves the splitter's current layout.
    const QByteArray splitterState = settings->value(QStringLiteral("splitter")).toByteArray();
    if (m_splitter && !splitterState.isEmpty())
        m_splitter->restoreState(splitterState);
    const QStringList list = settings->value(QStringLiteral("expanded")).toStringList();
    const std::set<QString> expanded(list.begin(), list.end());
    // Every row is set: a row whose path is absent from the saved list is collapsed.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        (*it)->setExpanded(expanded.count((*it)->data(0, ItemPathRole).toString()) > 0);
    settings->endGroup();
}

void ZelLocationInfoWidget::refreshAllRows()
{
    // Every id that has a row is refreshed.
    std::set<QString> ids;
    for (const auto &[id, row] : m_itemsById)
        ids.insert(id);
    IKvLocationInfoWidget &panel = *this;
    // The bulk update spans both calls, so the tree handles the whole refresh as one update.
    const ZelLocationInfoTreeBulkUpdate bulk(m_tree);
    panel.locationsChanged(ids);
    panel.updateLockAndNoticeIcons(m_model);
}

QString ZelLocationInfoWidget::visualizationKey(const ZelParamView &param)
{
    // Id, value, then each substitution as name:value, every part ending in ';'. Id "p", value "v"
    // and one substitution a to b give "p;v;a:b;". Params with equal keys share one widget.
    QString key = param.id() + QLatin1Char(';') + param.value() + QLatin1Char(';');
    if (param.imageInfo()) {
        for (const auto &[name, value] : param.imageInfo()->substitutions())
            key += name + QLatin1Char(':') + value + QLatin1Char(';');
    }
    return key;
}

void ZelLocationInfoWidget::refreshRows(const std::set<QString> &ids)
{
    std::set<QString> shown;
    for (const QString &id : ids) {
        // Ids without a row are skipped, and their stored reasons stay as they were.
        if (itemForLocation(id)) {
            m_lockReasons[id] = askLockReason(id);
            shown.insert(id);
        }
    }
    if (shown.empty())
        return;
    IKvLocationInfoWidget &panel = *this;
    // Rows are refreshed before their icons are set, with the data-model connection dropped for
    // the icon writes.
    panel.locationsChanged(shown);
    connectDataModel(false);
    {
        const ZelLocationInfoTreeBulkUpdate bulk(m_tree);
        for (const QString &id : shown)
            setRowIconAndToolTip(itemForLocation(id), m_model);
    }
    connectDataModel(true);
}

void ZelLocationInfoWidget::showVisualizations(const std::vector<ZelParamView> &params)
{
    // The rows show what the manager answers; when it can tell which locations changed since
    // the rows were last refreshed, only their rows are asked anew, else all of them.
    const std::optional<std::set<QString>> changed =
        askManager(manager(), std::optional<std::set<QString>>(), [&](config_toolkit::IZelDesignFileManager &m) {
            return m.locationsChangedSince(m_deviceId, m_changeMark);
        });
    if (changed) {
        refreshRows(*changed);
    } else {
        reloadLockReasons();
        IKvLocationInfoWidget &panel = *this;
        panel.updateLockAndNoticeIcons(m_model);
        refreshAllRows();
    }

    // Widgets of the outgoing params by param id, so a new widget for a param whose key changed
    // can take over the old widget's display state.
    std::unordered_map<QString, IZelVerticalContainerMemberWidget *> previousById;
    for (const ZelParamView &param : m_visualizationParams) {
        const auto it = m_visualizationWidgets.find(visualizationKey(param));
        if (it != m_visualizationWidgets.end())
            previousById[param.id()] = it->second;
    }

    m_visualizationParams.clear();
    // Only visible outset-image params are kept.
    for (const ZelParamView &param : params) {
        if (param.isOutsetImage() && param.visible())
            m_visualizationParams.push_back(param);
    }

    std::vector<ZelVerticalContainerWidget::MemberState> members;
    std::vector<IZelVerticalContainerMemberWidget *> widgets;
    IZelVerticalContainerMemberWidget *reveal = nullptr;
    for (const ZelParamView &param : m_visualizationParams) {
        const QString key = visualizationKey(param);
        auto found = m_visualizationWidgets.find(key);
        std::shared_ptr<IZelVerticalContainerMemberWidget::DisplayState> state;
        // A widget with the same key is reused as it is, with a null state; a new one takes the
        // old widget's state when its param id matches, and the first such becomes the one
        // scrolled into view.
        if (found == m_visualizationWidgets.end()) {
            auto *image = config_toolkit::paramview::createImageParamWidget(param, this);
            auto *framed = new ZelFramedOutsetParamWidget(param.displayName(), image, this);
            found = m_visualizationWidgets.emplace(key, framed).first;
            const auto previous = previousById.find(param.id());
            if (previous != previousById.end()) {
                state = previous->second->displayState();
                if (!reveal)
                    reveal = framed;
            }
        }
        members.emplace_back(found->second, state);
        widgets.push_back(found->second);
    }

    // The first non-empty list creates the page and its tab; later lists replace its members and
    // show the tab again.
    if (!members.empty()) {
        if (m_visualizationsPage) {
            m_visualizationsPage->setMembers(members);
            setInfoTabVisible(m_infoTabs->indexOf(m_visualizationsPage), true);
            if (reveal) {
                QPointer<QWidget> target = dynamic_cast<QWidget *>(reveal);
                // Deferred to the event loop so the new layout is in place; the pointer guard and
                // the membership check skip the scroll when the widget was deleted or dropped by a
                // later call meanwhile.
                QTimer::singleShot(0, this, [this, target, reveal] {
                    if (target && std::find(m_visualizationMembers.begin(), m_visualizationMembers.end(), reveal)
                                      != m_visualizationMembers.end())
                        m_visualizationsPage->ensureMemberVisible(target);
                });
            }
        } else {
            m_visualizationsPage = new ZelVerticalContainerWidget({});
            m_visualizationsPage->setMembers(members);
            addInfoTab(m_visualizationsPage,
                       QCoreApplication::translate("ZelLocationInfoWidget", "Visualizations"));
        }
    } else if (m_visualizationsPage) {
        // The container must not keep the widgets that are freed below.
        m_visualizationsPage->setMembers({});
        setInfoTabVisible(m_infoTabs->indexOf(m_visualizationsPage), false);
    }
    m_visualizationMembers = widgets;

    // Widgets not in the new list are deleted, including old ones whose state was taken over; this
    // runs after setMembers so the container no longer refers to them.
    for (auto it = m_visualizationWidgets.begin(); it != m_visualizationWidgets.end();) {
        if (std::find(widgets.begin(), widgets.end(), it->second) == widgets.end()) {
            delete dynamic_cast<QWidget *>(it->second);
            it = m_visualizationWidgets.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace velden::base_configurator
