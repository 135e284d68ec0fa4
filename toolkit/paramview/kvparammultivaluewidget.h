#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/paramview/kveditbutton.h"
#include "toolkit/paramview/kvparamchoicedialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace velden::config_toolkit::paramview {

/// What the multi-value editors share: a button showing the current values that opens the
/// choice dialog, and the value list an accepted dialog gives.
class KvParamMultiValueWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList value MEMBER m_value USER true STORED true NOTIFY valueChanged)
public:
    ~KvParamMultiValueWidget() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    /// Stores the state the dialog starts from and shows the items on the button. Emits nothing.
    virtual void setValue(const KvEditButtonItems &items, const QString &displayName, const QStringList &value,
                          const QList<ZelParamChoiceEntryView> &choices);
    virtual KvParamChoiceDialogResult runChoiceDialog(const QString &displayName,
                                                      const QList<ZelParamChoiceEntryView> &choices,
                                                      const QStringList &selected);

    const QString &context() const { return m_context; }
    const QStringList &value() const { return m_value; }
    const QList<ZelParamChoiceEntryView> &choices() const { return m_choices; }
    const QString &displayName() const { return m_displayName; }
    KvEditButton *button() const { return m_button; }

signals:
    void valueChanged(QStringList value);
    void editingFinished();
    void userInteractionDetected();

protected:
    KvParamMultiValueWidget(const QString &context, QWidget *parent);

    virtual QString dialogTitle() const = 0;
    /// The prompt with %1 for the display name.
    virtual QString dialogPrompt() const = 0;

protected slots:
    void editValue();

private:
    QString m_context;
    QStringList m_value;
    QList<ZelParamChoiceEntryView> m_choices;
    QString m_displayName;
    KvEditButton *m_button = nullptr;
};

/// The editor of multi-select choice, block and personality parameters.
class KvParamMultiChoiceWidget : public KvParamMultiValueWidget
{
    Q_OBJECT
public:
    explicit KvParamMultiChoiceWidget(const QString &context, QWidget *parent = nullptr);
    ~KvParamMultiChoiceWidget() override;

protected:
    QString dialogTitle() const override;
    QString dialogPrompt() const override;
};

/// The editor of multi-select signal parameters.
class KvParamMultiSignalWidget : public KvParamMultiValueWidget
{
    Q_OBJECT
public:
    explicit KvParamMultiSignalWidget(const QString &context, QWidget *parent = nullptr);
    ~KvParamMultiSignalWidget() override;

protected:
    QString dialogTitle() const override;
    QString dialogPrompt() const override;
};

} // namespace velden::config_toolkit::paramview
