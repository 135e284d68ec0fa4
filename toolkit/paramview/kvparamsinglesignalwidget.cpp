/*
 * A signal choice editor that keeps the entries it was filled with. This lets a value that no
 * enabled entry lists be shown part by part, with each ';' part replaced by the name of the entry
 * with that id.
 */
#include "toolkit/paramview/kvparamsinglesignalwidget.h"

#include <QStringList>

namespace velden::config_toolkit::paramview {

KvParamSingleSignalWidget::KvParamSingleSignalWidget(const QString &context, const QString &paramId,
                                                     QWidget *parent)
    : KvParamChoiceWidget(paramId, parent), m_context(context)
{
}

KvParamSingleSignalWidget::~KvParamSingleSignalWidget() = default;

void KvParamSingleSignalWidget::setChoices(const QString &value, const QList<ZelParamChoiceEntryView> &entries)
{
    // Stored before the base call, because the base setChoices calls displayTextForValue, which
    // reads these entries.
    m_entries = entries;
    KvParamChoiceWidget::setChoices(value, entries);
}

QString KvParamSingleSignalWidget::displayTextForValue(const QString &)
{
    // Reads m_value, which the base setChoices has just set to the value. Empty parts are dropped;
    // for example, "a;;b" with an entry a named Alpha gives "Alpha;b".
    QStringList parts = m_value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &part : parts) {
        for (const ZelParamChoiceEntryView &entry : std::as_const(m_entries)) {
            if (entry.id() == part) {
                part = entry.displayName();
                break;
            }
        }
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace velden::config_toolkit::paramview
