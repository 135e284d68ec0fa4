#pragma once

#include <QComboBox>

#include <utility>

namespace velden::config_toolkit {

/// A combo box that sizes itself to its contents, takes the wheel only while it has the
/// keyboard focus (or never, with ignoreWheel) and reports its popup opening and closing.
class KvComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit KvComboBox(QWidget *parent = nullptr);
    /// Sized as QComboBox::AdjustToMinimumContentsLengthWithIcon sizes a box, but without its
    /// popup list until the popup is first shown (Qt makes the list whenever a policy is set,
    /// a dozen widgets per box): meanwhile the size hints are those of a box of the same font,
    /// icon size and style with the policy set, and the policy is set at the first popup.
    struct MinimumContentsWithIcon
    {
    };
    explicit KvComboBox(MinimumContentsWithIcon, QWidget *parent = nullptr);
    ~KvComboBox() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void showPopup() override;
    void hidePopup() override;

    bool ignoreWheel = false;

signals:
    void showingPopup();
    void hidingPopup();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// Sets the deferred policy now.
    void applyDeferredPolicy();
    /// The size and minimum size hints of a box with the deferred policy.
    std::pair<QSize, QSize> deferredHints() const;

    bool m_policyDeferred = false;
};

} // namespace velden::config_toolkit
