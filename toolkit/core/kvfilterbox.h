#pragma once

#include "toolkit/core/kvlineeditwithbutton.h"

#include <QString>

class QLineEdit;
class QToolButton;

namespace velden::config_toolkit {

/// Dresses a filter field: the test object names "TEST_FILTER" and "TEST_CLEAR_BUTTON", the
/// placeholder, the clear icon and the button's tips.
void prepareFilterField(QLineEdit *lineEdit, QToolButton *clearButton, const QIcon &clearIcon);

/// The filter field above lists and trees: a line edit that reports every change of its
/// text, with a button that clears it.
class KvFilterBox : public KvLineEditWithButton
{
    Q_OBJECT
public:
    explicit KvFilterBox(QWidget *parent = nullptr);
    ~KvFilterBox() override;

    /// The clear icon all filter boxes share: "vrk-clear" with ":/images/clear"; made once.
    static const QIcon &clearIcon();

public slots:
    void clearFilter();

signals:
    void filterTextChanged(QString filterText);
};

} // namespace velden::config_toolkit
