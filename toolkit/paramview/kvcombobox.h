#pragma once

#include <QComboBox>

namespace velden::config_toolkit {

/// A combo box that sizes itself to its contents, takes the wheel only while it has the
/// keyboard focus (or never, with ignoreWheel) and reports its popup opening and closing.
class KvComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit KvComboBox(QWidget *parent = nullptr);
    ~KvComboBox() override;

    void showPopup() override;
    void hidePopup() override;

    bool ignoreWheel = false;

signals:
    void showingPopup();
    void hidingPopup();

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace velden::config_toolkit
