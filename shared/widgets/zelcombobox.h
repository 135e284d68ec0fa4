#pragma once

#include <QComboBox>

namespace tessaly::zel::shared_toolkit {

/// The version combo box of tree rows: announces its popup, and leaves the wheel to the
/// surrounding view unless it has the keyboard focus.
class ZelComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ZelComboBox(QWidget *parent = nullptr);
    ~ZelComboBox() override;

    void showPopup() override;
    void hidePopup() override;

signals:
    void showingPopup();
    void hidingPopup();

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace tessaly::zel::shared_toolkit
