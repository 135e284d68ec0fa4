#pragma once

#include <QObject>

namespace velden::config_toolkit {

/// Keeps mouse clicks, keys, shortcuts and close requests away from every object of the GUI
/// thread while a synchronous load runs, and shows the wait cursor unless another override
/// cursor is already up. Active from construction until release(); the destructor does not
/// release.
class KvExcludeUserInputsEventFilter : public QObject
{
public:
    explicit KvExcludeUserInputsEventFilter(QObject *parent = nullptr);
    ~KvExcludeUserInputsEventFilter() override;

    /// Removes the filter and restores the cursor it set.
    void release();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool cursorOverridden = false;
};

} // namespace velden::config_toolkit
