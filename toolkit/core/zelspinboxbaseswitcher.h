#pragma once

#include <QObject>
#include <QString>

class QSpinBox;

namespace velden::config_toolkit {

/// Lets the user switch a hexadecimal spin box between hexadecimal and decimal display
/// with the Insert key. It is the spin box's child and does nothing on a decimal box.
class ZelSpinBoxBaseSwitcher : public QObject
{
    Q_OBJECT
public:
    ZelSpinBoxBaseSwitcher(QSpinBox *spinBox, bool showStatusTip);
    ~ZelSpinBoxBaseSwitcher() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleBase();
    void updateStatusTip();

    QSpinBox *m_spinBox;
    bool m_showStatusTip = false;
    QString m_hexPrefix;
};

} // namespace velden::config_toolkit
