#pragma once

#include "toolkit/paramview/izelverticalcontainermemberwidget.h"

#include <QList>
#include <QMetaObject>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QAction;
class QScrollArea;
class QToolBar;

namespace velden::config_toolkit {

class KvFilterBox;

/// A filtered column of foldable panels in a vertical scroll area, under a tool bar with a
/// filter box, "&Collapse All" and "&Expand All". The members belong to their creator; the
/// container never leaves one without a parent while it lives and forgets them when it goes.
class ZelVerticalContainerWidget : public QWidget
{
public:
    using MemberState = std::pair<IZelVerticalContainerMemberWidget *,
                                  std::shared_ptr<IZelVerticalContainerMemberWidget::DisplayState>>;

    explicit ZelVerticalContainerWidget(std::vector<IZelVerticalContainerMemberWidget *> members);
    ~ZelVerticalContainerWidget() override;

    /// Replaces the members; a non-empty state is applied to its member after the rebuild.
    void setMembers(std::vector<MemberState> membersAndStates);
    /// Unfolds the member and scrolls it into view.
    void ensureMemberVisible(QWidget *member);
    /// Re-applies the filter.
    void rebuildMembers();
    std::vector<IZelVerticalContainerMemberWidget *> filteredMembers() const;
    void updateMemberSizes();
    bool needsVerticalScrollBar() const;

    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *innerWidget() const;
    QToolBar *toolBar() const { return m_toolBar; }
    QAction *collapseAllAction() const { return m_collapseAllAction; }
    QAction *expandAllAction() const { return m_expandAllAction; }
    KvFilterBox *filterBox() const { return m_filterBox; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class InnerContainerWidget;

    void forgetMember(IZelVerticalContainerMemberWidget *member);

    QScrollArea *m_scrollArea;
    InnerContainerWidget *m_innerWidget;
    QList<QMetaObject::Connection> m_actionConnections;
    std::vector<IZelVerticalContainerMemberWidget *> m_members;
    QToolBar *m_toolBar;
    QAction *m_collapseAllAction;
    QAction *m_expandAllAction;
    KvFilterBox *m_filterBox;
    /// Hidden parent of the members the filter leaves out.
    QWidget *m_parkedMembers;
};

} // namespace velden::config_toolkit
