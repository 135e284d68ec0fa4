#pragma once

#include "toolkit/paramview/kvparamchoicewidget.h"

class QCompleter;

namespace velden::config_toolkit::paramview {

/// A choice editor whose combo box also takes typed text, completed from the items that
/// contain it anywhere, ignoring case. Typed text never becomes an item.
class KvParamSingleBlockWidget : public KvParamChoiceWidget
{
    Q_OBJECT
public:
    explicit KvParamSingleBlockWidget(const QString &paramId, QWidget *parent = nullptr);
    ~KvParamSingleBlockWidget() override;

    QCompleter *completer() const { return m_completer; }

private:
    QCompleter *m_completer = nullptr;
};

} // namespace velden::config_toolkit::paramview
