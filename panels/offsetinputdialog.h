#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QLineEdit;

namespace velden::base_configurator {

/// Asks the offset at which a region moved to another memory starts: one line, OK and Cancel.
/// OK closes the dialog only with a text that reads as a byte count; any other text shows
/// "Invalid Input" and clears the line.
class OffsetInputDialog : public QDialog
{
public:
    explicit OffsetInputDialog(const QString &targetMemoryDisplay, QWidget *parent = nullptr);
    ~OffsetInputDialog() override;

    QString offsetText() const;

private:
    void acceptOffset();

    QLineEdit *m_offsetEdit = nullptr;
};

/// Runs the dialog for the target memory's display name; the offset read after OK, none after
/// Cancel or when the parent went away meanwhile.
std::optional<std::uint64_t> askRegionMoveOffset(const QString &targetMemoryDisplay, QWidget *parent);

} // namespace velden::base_configurator
