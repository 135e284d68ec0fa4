#pragma once

#include <QString>
#include <QWidget>

namespace velden::config_toolkit::paramview {

class KvEditButton;

/// The editor of a custom-tool parameter: a button whose press asks for the tool's launch.
class KvParamCustomWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool launch MEMBER m_launch USER true STORED true)
public:
    explicit KvParamCustomWidget(const QString &text, QWidget *parent = nullptr);
    ~KvParamCustomWidget() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    KvEditButton *button() const { return m_button; }
    bool launch() const { return m_launch; }

signals:
    void editingFinished();
    void userInteractionDetected();

private slots:
    void raiseLaunchCustomTool();

private:
    KvEditButton *m_button = nullptr;
    bool m_launch = false;
};

} // namespace velden::config_toolkit::paramview
