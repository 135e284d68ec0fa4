#include "toolkit/core/kvfilterbox.h"

#include "toolkit/core/kvtoolkiticons.h"

#include <QIcon>
#include <QLineEdit>
#include <QToolButton>

namespace velden::config_toolkit {

KvFilterBox::KvFilterBox(QWidget *parent) : KvLineEditWithButton(parent)
{
    lineEdit()->setObjectName(QStringLiteral("TEST_FILTER"));
    lineEdit()->setPlaceholderText(tr("Enter filter text..."));
    connect(lineEdit(), &QLineEdit::textChanged, this, &KvFilterBox::filterTextChanged);

    button()->setIcon(clearIcon());
    button()->setObjectName(QStringLiteral("TEST_CLEAR_BUTTON"));
    button()->setToolTip(tr("Clear filter"));
    button()->setStatusTip(tr("Clear filter text."));
    connect(button(), &QToolButton::clicked, this, &KvFilterBox::clearFilter);
}

KvFilterBox::~KvFilterBox() = default;

const QIcon &KvFilterBox::clearIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-clear"), QStringLiteral("clear"));
    return icon;
}

void KvFilterBox::clearFilter()
{
    lineEdit()->setText(QString());
}

} // namespace velden::config_toolkit
