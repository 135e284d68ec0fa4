/*
 * Builds the memory-region form from line edits, a combo box of protection domains and a rich-text
 * table that shows each view region's start and end address. The table is rebuilt whenever the
 * offset or size text changes. Fields whose bits are missing from editableFields stay read-only
 * but selectable, and a missing domain permission disables the combo box. validationMessage checks
 * its rules in a fixed order and returns at the first one broken. validate accepts only on an
 * empty message. The setters fill the fields, and the getters parse the current texts again on
 * each call.
 */
#include "panels/zeleditmemoryregiondialog.h"

#include "shared/texthelpers.h"
#include "toolkit/core/kvplainmessagebox.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/zellineedit.h"
#include "toolkit/design/zelregionnameregistry.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelregionrules.h"
#include "toolkit/paramview/kvcombobox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPalette>

#include <utility>

namespace velden::base_configurator {

using config_toolkit::KvComboBox;
using config_toolkit::KvDcCore;
using config_toolkit::KvDcCoreSet;
using config_toolkit::KvResultOrError;
using config_toolkit::ZelEditableFlag;
using config_toolkit::ZelLineEdit;

namespace {

/// A line edit that selects its text on focus; a read-only one takes the disabled colours, so
/// that it looks disabled while its text can still be selected and copied.
ZelLineEdit *createRegionLineEdit(QWidget *parent, bool readOnly)
{
    auto *edit = new ZelLineEdit(parent);
    edit->selectAllOnFocus = true;
    edit->setReadOnly(readOnly);
    if (readOnly) {
        QPalette palette = edit->palette();
        // Each of the background and text roles takes its disabled colour in all three colour
        // groups, so focus or window activation never changes the read-only look.
        for (const QPalette::ColorRole role : {edit->backgroundRole(), edit->foregroundRole()}) {
            const QColor disabled = palette.color(QPalette::Disabled, role);
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setBrush(group, role, QBrush(disabled));
        }
        edit->setPalette(palette);
    }
    return edit;
}

QFont fixedPitchFont()
{
    // The system fixed font is brought to the application's point size; a pixel-sized application
    // font reports a negative point size and leaves the fixed font as it is.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const qreal points = QApplication::font().pointSizeF();
    if (points > 0)
        font.setPointSizeF(points);
    return font;
}

} // namespace

QString htmlTable(const std::function<QString()> &rows)
{
    // arg fills only the template's %1 and does not rescan the inserted text, so percent signs
    // inside the rows stay literal.
    return QStringLiteral("<table border=\"1\" cellpadding=\"2\">%1</table>").arg(rows());
}

QString htmlRow(const std::function<QString()> &cells)
{
    return QStringLiteral("<tr>%1</tr>").arg(cells());
}

QString htmlHeaderCell(const QString &text)
{
    return QStringLiteral("<th align=\"left\">%1</th>").arg(text);
}

QString htmlCell(const QString &text)
{
    return QStringLiteral("<td align=\"left\">%1</td>").arg(text);
}

QString htmlStrike(const QString &text)
{
    return QStringLiteral("<s>%1</s>").arg(text);
}

ZelEditMemoryRegionDialog::ZelEditMemoryRegionDialog(const ZelProtectionDomains &domains, int editableFields,
                                                     const config_toolkit::ZelRegionNameRegistry *idsByCore,
                                                     QList<ZelMemoryViewRegion> viewRegions,
                                                     ZelMemoryEditorModel *memoryModel)
    : m_idsByCore(idsByCore)
    , m_viewRegions(std::move(viewRegions))
    , m_memoryModel(memoryModel)
    , m_domains(domains)
{
    // A field is editable only when its flag's bit is set in editableFields; every field whose bit
    // is clear is built read-only, or disabled for the domain box.
    const auto editable = [editableFields](ZelEditableFlag flag) { return (editableFields & int(flag)) != 0; };

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    m_regionIdEdit = createRegionLineEdit(this, !editable(ZelEditableFlag::Name));
    m_regionIdEdit->setObjectName(QStringLiteral("regionIdEdit"));
    // Only a non-empty id is rewritten by toCIdentifier when editing ends; an empty id is left
    // empty.
    connect(m_regionIdEdit, &QLineEdit::editingFinished, this, [this] {
        const QString text = m_regionIdEdit->text();
        if (!text.isEmpty())
            m_regionIdEdit->setText(tessaly::zel::shared_toolkit::toCIdentifier(text));
    });
    form->addRow(tr("&Region id:"), m_regionIdEdit);

    m_descriptionEdit = createRegionLineEdit(this, !editable(ZelEditableFlag::Description));
    m_descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    form->addRow(tr("&Description:"), m_descriptionEdit);

    m_domainComboBox = new KvComboBox(this);
    m_domainComboBox->setObjectName(QStringLiteral("domainComboBox"));
    m_domainComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Domains are listed in the order sortProtectionDomains gives, each carrying its id as user
    // data, which setDomain and domainId look up.
    for (const ZelProtectionDomainParameterData &domain : sortProtectionDomains(m_domains.values()))
        m_domainComboBox->addItem(domainLabel(domain), domain.domainId);
    m_domainComboBox->setEnabled(editable(ZelEditableFlag::Protection));
    auto *domainRowLabel = new QLabel(tr("Domain:"), this);
    domainRowLabel->setBuddy(m_domainComboBox);
    form->addRow(domainRowLabel, m_domainComboBox);

    // With no domains the box stays empty, so domainId is empty and validation stops at the
    // missing domain; a label-less notice row explains this.
    if (m_domains.isEmpty()) {
        auto *notice = new QHBoxLayout;
        notice->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("noDomainsIcon"));
        icon->setPixmap(config_toolkit::infoIcon().pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off));
        icon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        notice->addWidget(icon, 0);
        auto *text = new QLabel(tr("No domain resources enabled."), this);
        text->setObjectName(QStringLiteral("noDomainsLabel"));
        text->setTextFormat(Qt::PlainText);
        notice->addWidget(text, 100);
        form->addRow(QString(), notice);
    }

    const QFont fixedFont = fixedPitchFont();
    m_offsetEdit = createRegionLineEdit(this, !editable(ZelEditableFlag::Address));
    m_offsetEdit->setObjectName(QStringLiteral("offsetEdit"));
    m_offsetEdit->setFont(fixedFont);
    form->addRow(tr("&Offset:"), m_offsetEdit);

    // The size edit and its byte-size label share one form row in a container; focus given to the
    // container passes to the edit.
    auto *sizeField = new QWidget(this);
    sizeField->setFocusPolicy(Qt::StrongFocus);
    auto *sizeLayout = new QHBoxLayout(sizeField);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    m_sizeEdit = createRegionLineEdit(sizeField, !editable(ZelEditableFlag::Size));
    m_sizeEdit->setObjectName(QStringLiteral("sizeEdit"));
    m_sizeEdit->setFont(fixedFont);
    sizeField->setFocusProxy(m_sizeEdit);
    m_sizeLabel = new QLabel(sizeField);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeLabel->setTextFormat(Qt::PlainText);
    m_sizeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    sizeLayout->addWidget(m_sizeEdit, 0);
    sizeLayout->addWidget(m_sizeLabel, 0);
    form->addRow(tr("&Size (bytes):"), sizeField);

    m_addressesLabel = new QLabel(this);
    m_addressesLabel->setObjectName(QStringLiteral("addressesLabel"));
    m_addressesLabel->setTextFormat(Qt::RichText);
    m_addressesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Run once before any value is set, so the table shows its headings; the connections below and
    // the setters refresh it later.
    updateAddresses();
    form->addRow(tr("&Addresses:"), m_addressesLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to validate rather than straight to accept, so invalid input keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &ZelEditMemoryRegionDialog::validate);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    setLayout(form);
    // Every keystroke in the offset or size field rebuilds the whole address table.
    connect(m_offsetEdit, &QLineEdit::textChanged, this, &ZelEditMemoryRegionDialog::updateAddresses);
    connect(m_sizeEdit, &QLineEdit::textChanged, this, &ZelEditMemoryRegionDialog::updateAddresses);
}

ZelEditMemoryRegionDialog::~ZelEditMemoryRegionDialog() = default;

void ZelEditMemoryRegionDialog::setRegionId(const QString &id)
{
    m_regionIdEdit->setText(id);
}

void ZelEditMemoryRegionDialog::setDescription(const QString &description)
{
    m_descriptionEdit->setText(description);
}

void ZelEditMemoryRegionDialog::setDomain(const QString &domainId)
{
    // Exact, case-sensitive matching on the stored id; no match gives index -1, which leaves
    // nothing selected.
    m_domainComboBox->setCurrentIndex(
        m_domainComboBox->findData(domainId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The title follows the domain id passed in, not the region id.
    setWindowTitle(domainId.isEmpty() ? tr("Add New Memory Region") : tr("Edit Memory Region"));
}

void ZelEditMemoryRegionDialog::setOffset(std::uint64_t offset)
{
    // For example 4096 is shown as 0x00001000.
    m_offsetEdit->setText(config_toolkit::formatNumberWithRadix(offset, 16, 8));
    updateAddresses();
}

void ZelEditMemoryRegionDialog::setSize(std::uint64_t size)
{
    m_sizeEdit->setText(config_toolkit::formatNumberWithRadix(size, 16, 8));
    updateAddresses();
}

QString ZelEditMemoryRegionDialog::regionId() const
{
    return m_regionIdEdit->text();
}

QString ZelEditMemoryRegionDialog::description() const
{
    return m_descriptionEdit->text();
}

QString ZelEditMemoryRegionDialog::domainId() const
{
    // At index -1 there is no current data, so an empty id is returned explicitly.
    return m_domainComboBox->currentIndex() < 0 ? QString() : m_domainComboBox->currentData(Qt::UserRole).toString();
}

QString ZelEditMemoryRegionDialog::domainText() const
{
    return m_domainComboBox->currentText();
}

KvResultOrError<std::uint64_t> ZelEditMemoryRegionDialog::offset() const
{
    // Parsed from the current text on each call; the parser's error message is what validation
    // reports.
    return config_toolkit::parseByteSize(m_offsetEdit->text());
}

KvResultOrError<std::uint64_t> ZelEditMemoryRegionDialog::size() const
{
    return config_toolkit::parseByteSize(m_sizeEdit->text());
}

KvDcCoreSet ZelEditMemoryRegionDialog::domainCores() const
{
    // Without a model or its device the core set is empty.
    const config_toolkit::devicedb::KvDcDevice *device = m_memoryModel ? m_memoryModel->device() : nullptr;
    return device ? m_domains.value(domainId()).coresOfDevice(*device) : KvDcCoreSet();
}

std::uint64_t ZelEditMemoryRegionDialog::highestOffset() const
{
    // Used whenever the end of the memory cannot be known: no view regions, no model, or a
    // reported memory size of 0.
    constexpr std::uint64_t kUnknownMemoryEnd = 0xFFFFFFFFu;
    if (m_viewRegions.isEmpty() || !m_memoryModel)
        return kUnknownMemoryEnd;
    // Only the first view region's memory is consulted; a size of 0x10000 gives 0xFFFF as the
    // highest offset.
    const std::uint64_t size = m_memoryModel->memorySize(m_viewRegions.first().memoryId);
    return size == 0 ? kUnknownMemoryEnd : size - 1;
}

void ZelEditMemoryRegionDialog::updateAddresses()
{
    const KvResultOrError<std::uint64_t> offsetResult = offset();
    const KvResultOrError<std::uint64_t> sizeResult = size();
    // The parsed size goes in brackets through formatByteSize; text that does not parse leaves the
    // label empty.
    m_sizeLabel->setText(sizeResult ? QStringLiteral("(%1)").arg(config_toolkit::formatByteSize(sizeResult.value()))
                                    : QString());

    const KvDcCoreSet cores = domainCores();
    // Translated once, at the first call, and kept from then on.
    static const QString outOfRange = tr("Out of range");
    // A cell shows the address as mapped into the view region, or "Out of range" when the model
    // maps none or is gone. The cell is struck through when the region has none of the selected
    // domain's cores.
    const auto addressCell = [this, &cores](const ZelMemoryViewRegion &viewRegion, std::uint64_t address) {
        const std::optional<std::uint64_t> mapped =
            m_memoryModel ? m_memoryModel->viewAddressOfRegion(viewRegion, address) : std::nullopt;
        QString text = mapped ? config_toolkit::formatNumberWithRadix(*mapped, 16, 8) : outOfRange;
        if (!viewRegion.hasAnyCore(cores))
            text = htmlStrike(text);
        return htmlCell(text);
    };

    // A heading row names each view region, followed by a Start row and an End row. A row whose
    // values do not parse keeps only its heading cell.
    const QString table = htmlTable([&] {
        QString rows = htmlRow([this] {
            QString cells = htmlHeaderCell(QString());
            for (const ZelMemoryViewRegion &viewRegion : std::as_const(m_viewRegions))
                cells += htmlHeaderCell(viewRegion.name.toHtmlEscaped());
            return cells;
        });
        rows += htmlRow([&] {
            QString cells = htmlHeaderCell(tr("Start").toHtmlEscaped());
            if (offsetResult) {
                for (const ZelMemoryViewRegion &viewRegion : std::as_const(m_viewRegions))
                    cells += addressCell(viewRegion, offsetResult.value());
            }
            return cells;
        });
        rows += htmlRow([&] {
            QString cells = htmlHeaderCell(tr("End").toHtmlEscaped());
            if (offsetResult && sizeResult) {
                // Wraps for a size of 0, as the table shows the byte before the offset then.
                const std::uint64_t last = offsetResult.value() + sizeResult.value() - 1;
                for (const ZelMemoryViewRegion &viewRegion : std::as_const(m_viewRegions))
                    cells += addressCell(viewRegion, last);
            }
            return cells;
        });
        return rows;
    });
    m_addressesLabel->setText(table);
}

QString ZelEditMemoryRegionDialog::validationMessage() const
{
    // Every input is read once, before the rules are checked in order.
    const QString id = regionId();
    const QString domain = domainId();
    const KvResultOrError<std::uint64_t> offsetResult = offset();
    const KvResultOrError<std::uint64_t> sizeResult = size();
    const KvDcCoreSet cores = domainCores();
    const std::uint64_t highest = highestOffset();

    // Any id that toCIdentifier would change is rejected, as editingFinished rewrites only
    // non-empty text.
    if (id != tessaly::zel::shared_toolkit::toCIdentifier(id))
        return tr("ID must be a valid identifier.");
    if (domain.isEmpty())
        return tr("Domain is required.");
    if (!m_domains.contains(domain))
        return tr("Domain not found: '%1'").arg(domain);
    // The id is first checked against all the domain's cores at once. Then each core is checked
    // alone, so the message names every core that already uses the id, joined in the system
    // locale's list style.
    if (m_idsByCore && m_idsByCore->isUsedOnCores(id, cores)) {
        QStringList conflicts;
        for (const KvDcCore &core : cores) {
            if (m_idsByCore->isUsedOnCores(id, KvDcCoreSet{core}))
                conflicts << core.displayName;
        }
        return tr("ID is in use by another memory region that is allocated to the same core(s) (%1).")
            .arg(QLocale::system().createSeparatedList(conflicts));
    }
    // Size is checked before offset, so when both are wrong only the size message shows.
    if (!sizeResult)
        return tr("Invalid size data. %1").arg(sizeResult.error().message());
    if (sizeResult.value() == 0)
        return tr("Invalid size data. The size must be greater than 0.");
    if (!offsetResult)
        return tr("Invalid offset data. %1").arg(offsetResult.error().message());
    const std::uint64_t start = offsetResult.value();
    // Offsets run from 0 to highest inclusive. With highest 0xFFFF, an offset of 0x10000 fails
    // with "0xffff", since arg writes lower-case hex. With start 0xFF00, sizes up to 0x100 pass,
    // as 0x100 - 1 = 0xFF is not above 0xFFFF - 0xFF00.
    if (start > highest)
        return tr("Offset must be between 0 and 0x%1").arg(highest, 0, 16);
    // Compared without wrapping: the size is at least 1 and the offset at most the highest.
    if (sizeResult.value() - 1 > highest - start)
        return tr("Size must be between 1 and 0x%1").arg(highest - start + 1, 0, 16);
    // An empty message means every rule passed.
    return QString();
}

void ZelEditMemoryRegionDialog::validate()
{
    const QString message = validationMessage();
    // Any message keeps the dialog open; it is shown over the active window.
    if (message.isEmpty()) {
        accept();
        return;
    }
    // The texts carry the user's input and the design's ids: shown as plain text.
    config_toolkit::showPlainMessage(QApplication::activeWindow(), QMessageBox::Critical, message);
}

} // namespace velden::base_configurator
