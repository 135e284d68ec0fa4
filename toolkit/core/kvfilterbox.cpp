/*
 * prepareFilterField sets the test names, texts and icon. The constructor then connects text
 * changes to filterTextChanged and the button to clearFilter.
 */
#include "toolkit/core/kvfilterbox.h"

#include "toolkit/core/kvtoolkiticons.h"

#include <QIcon>
#include <QLineEdit>
#include <QToolButton>

namespace velden::config_toolkit {

void prepareFilterField(QLineEdit *lineEdit, QToolButton *clearButton, const QIcon &clearIcon)
{
    lineEdit->setObjectName(QStringLiteral("TEST_FILTER"));
    lineEdit->setPlaceholderText(KvFilterBox::tr("Enter filter text..."));
    clearButton->setIcon(clearIcon);
    clearButton->setObjectName(QStringLiteral("TEST_CLEAR_BUTTON"));
    clearButton->setToolTip(KvFilterBox::tr("Clear filter"));
    clearButton->setStatusTip(KvFilterBox::tr("Clear filter text."));
}

KvFilterBox::KvFilterBox(QWidget *parent) : KvLineEditWithButton(parent)
{
    // Fixed object names let automated tests find the field and its button.
    prepareFilterField(lineEdit(), button(), clearIcon());
    connect(lineEdit(), &QLineEdit::textChanged, this, &KvFilterBox::filterTextChanged);
    // The button only empties the text; the change itself reaches listeners through the
    // textChanged connection above.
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
    // Clearing goes through setText, so textChanged fires and filterTextChanged reports the empty
    // filter.
    lineEdit()->setText(QString());
}

} // namespace velden::config_toolkit
