#pragma once

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;

namespace velden::config_toolkit {
class KvComboBox;
class ZelLineEdit;
class ZelRegionNameRegistry;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class ZelMemoryEditorModel;

// The pieces of the addresses table. The texts go in as they are: callers escape plain text.
/// "<table border="1" cellpadding="2">", the rows, "</table>".
QString htmlTable(const std::function<QString()> &rows);
/// "<tr>", the cells, "</tr>".
QString htmlRow(const std::function<QString()> &cells);
QString htmlHeaderCell(const QString &text);
QString htmlCell(const QString &text);
QString htmlStrike(const QString &text);

/// The modal dialog that adds or edits one memory region: id, description, protection domain,
/// offset and size, with the region's first and last address in each view region of its
/// memory. OK checks the input and closes the dialog only when it passes; the dialog changes
/// nothing itself, its caller reads the fields after QDialog::Accepted.
///
/// The registry of the ids in use per core is read only and must outlive the dialog; the model
/// is followed by a guarded pointer (without it no address maps and the highest offset is
/// 0xFFFFFFFF).
class ZelEditMemoryRegionDialog : public QDialog
{
    Q_OBJECT
public:
    /// The editable fields are the region's editableFields bits; the view regions are those of
    /// the memory, one table column each.
    ZelEditMemoryRegionDialog(const ZelProtectionDomains &domains, int editableFields,
                              const config_toolkit::ZelRegionNameRegistry *idsByCore,
                              QList<ZelMemoryViewRegion> viewRegions, ZelMemoryEditorModel *memoryModel);
    ~ZelEditMemoryRegionDialog() override;

    void setRegionId(const QString &id);
    void setDescription(const QString &description);
    /// Selects the domain (none for an unknown id) and titles the dialog "Add New Memory
    /// Region" for an empty id, else "Edit Memory Region".
    void setDomain(const QString &domainId);
    /// Shows the value as "0x" and at least eight upper-case hexadecimal digits.
    void setOffset(std::uint64_t offset);
    void setSize(std::uint64_t size);

    QString regionId() const;
    QString description() const;
    /// The selected domain's id; empty without a selection.
    QString domainId() const;
    QString domainText() const;
    config_toolkit::KvResultOrError<std::uint64_t> offset() const;
    config_toolkit::KvResultOrError<std::uint64_t> size() const;

    /// The message of the first rule that the input breaks; empty when it passes.
    QString validationMessage() const;

private slots:
    /// Shows the message of the first broken rule, or accepts the dialog.
    void validate();

private:
    void updateAddresses();
    /// The device's cores of the selected domain, by natural order of their names.
    config_toolkit::KvDcCoreSet domainCores() const;
    /// The last offset a region of the memory may cover.
    std::uint64_t highestOffset() const;

    const config_toolkit::ZelRegionNameRegistry *m_idsByCore = nullptr;
    QList<ZelMemoryViewRegion> m_viewRegions;
    QPointer<ZelMemoryEditorModel> m_memoryModel;
    ZelProtectionDomains m_domains;
    config_toolkit::ZelLineEdit *m_regionIdEdit = nullptr;
    config_toolkit::KvComboBox *m_domainComboBox = nullptr;
    config_toolkit::ZelLineEdit *m_offsetEdit = nullptr;
    config_toolkit::ZelLineEdit *m_sizeEdit = nullptr;
    config_toolkit::ZelLineEdit *m_descriptionEdit = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_addressesLabel = nullptr;
};

} // namespace velden::base_configurator
