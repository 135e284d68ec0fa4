/*
 * Turns the inherited choice combo into an editable one that never adds typed text as an item. A
 * completer over the combo's own model pops up the items that contain the typed text, ignoring
 * case. A typed value is then turned into an id by the base class's updateValue.
 */
#include "toolkit/paramview/kvparamsingleblockwidget.h"

#include "toolkit/paramview/kvcombobox.h"

#include <QCompleter>

namespace velden::config_toolkit::paramview {

KvParamSingleBlockWidget::KvParamSingleBlockWidget(const QString &paramId, QWidget *parent)
    : KvParamChoiceWidget(paramId, parent)
{
    combo()->setEditable(true);
    combo()->setInsertPolicy(QComboBox::NoInsert);
    // Built on the combo's model, so the completer offers the items setChoices puts in, the
    // fallback item included.
    m_completer = new QCompleter(combo()->model(), this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setFilterMode(Qt::MatchContains);
    combo()->setCompleter(m_completer);
}

KvParamSingleBlockWidget::~KvParamSingleBlockWidget() = default;

} // namespace velden::config_toolkit::paramview
