#pragma once

#include "toolkit/core/kvlineeditwithbutton.h"

#include <QString>
#include <QTreeWidget>

namespace tessaly::zel::shared_toolkit {

/// A framed line edit with a tool button at its right end, read as one field.
class LineEditWithButton : public velden::config_toolkit::KvLineEditWithButton
{
    Q_OBJECT
public:
    explicit LineEditWithButton(QWidget *parent = nullptr);
    ~LineEditWithButton() override;
};

/// A line edit with a clear button that reports every change of its text as a filter.
class FilterBox : public LineEditWithButton
{
    Q_OBJECT
public:
    explicit FilterBox(QWidget *parent = nullptr);
    ~FilterBox() override;

    /// Sets the text; a change is reported.
    void setFilterText(const QString &text);
    /// The clear icon every filter box shows (":/images/clear"), made once.
    static const QIcon &clearIcon();

public slots:
    void clearFilter();

signals:
    void filterTextChanged(QString filterText);
};

/// A filter box that reports the Down key, for moving into the tree below it.
class KeySwitchableFilterBox : public FilterBox
{
    Q_OBJECT
public:
    explicit KeySwitchableFilterBox(QWidget *parent = nullptr);
    ~KeySwitchableFilterBox() override;

signals:
    void downArrowKeyPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

/// A tree that reports the Up key on its first visible top-level row, for moving into the
/// filter above it.
class KeySwitchableTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit KeySwitchableTreeWidget(QWidget *parent = nullptr);
    ~KeySwitchableTreeWidget() override;

signals:
    void upArrowKeyPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace tessaly::zel::shared_toolkit
