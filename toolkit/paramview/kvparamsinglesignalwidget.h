#pragma once

#include "toolkit/paramview/kvparamchoicewidget.h"

namespace velden::config_toolkit::paramview {

/// The choice editor of a signal parameter, whose value may name several signals
/// separated by ';'.
class KvParamSingleSignalWidget : public KvParamChoiceWidget
{
    Q_OBJECT
public:
    KvParamSingleSignalWidget(const QString &context, const QString &paramId, QWidget *parent = nullptr);
    ~KvParamSingleSignalWidget() override;

    void setChoices(const QString &value, const QList<ZelParamChoiceEntryView> &entries) override;
    /// Each ';' part of the current value by the name of its entry, or as it is.
    QString displayTextForValue(const QString &value) override;

    const QString &context() const { return m_context; }

private:
    QString m_context;
    QList<ZelParamChoiceEntryView> m_entries;
};

} // namespace velden::config_toolkit::paramview
