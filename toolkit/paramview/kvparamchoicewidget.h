#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace velden::config_toolkit {
class KvComboBox;
}

namespace velden::config_toolkit::paramview {

/// The editor of a parameter whose value is one id out of its choice entries: a combo box
/// listing the entries by name with their guidance icons. Filling it reports nothing; a
/// choice of the user is reported as valueChanged and editingFinished.
class KvParamChoiceWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString value MEMBER m_value USER true STORED true NOTIFY valueChanged)
public:
    using DisplayNameProvider = std::function<QString(const QString &paramId, const QString &value)>;

    explicit KvParamChoiceWidget(const QString &paramId, QWidget *parent = nullptr);
    ~KvParamChoiceWidget() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    /// Lists the selectable entries and selects the value; a value no selectable entry
    /// offers is shown as an extra first item. Emits nothing.
    virtual void setChoices(const QString &value, const QList<ZelParamChoiceEntryView> &entries);
    /// The text shown for a value that no selectable entry offers.
    virtual QString displayTextForValue(const QString &value);

    KvComboBox *combo() const { return m_combo; }
    const QString &paramId() const { return m_paramId; }
    const QString &value() const { return m_value; }

    /// Names a value that no entry lists; empty until the creator sets it.
    DisplayNameProvider displayNameProvider;

signals:
    void valueChanged(QString value);
    void editingFinished();
    void userInteractionDetected();

private slots:
    void updateValue();

private:
    void connectUpdates(bool connected);

    KvComboBox *m_combo = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QString m_paramId;

protected:
    QString m_value;
};

} // namespace velden::config_toolkit::paramview
