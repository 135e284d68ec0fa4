#pragma once

#include "toolkit/devicedb/kvhwpinpackage.h"

#include <boost/core/noncopyable.hpp>

#include <QString>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace velden::config_toolkit::devicedb {

namespace viewstudio {
struct KvHwModulePinPackage;
}

/// One package of a device over the pins data: its pins and, through the pad table,
/// what each pin carries.
class KvPinPackage : private boost::noncopyable
{
public:
    using PadTable = std::map<QString, viewlodra::KvHwPad>;

    /// The package record must outlive the pin package; the pad table is taken over.
    KvPinPackage(const viewlodra::KvHwPinPackage *package, PadTable padTable);
    virtual ~KvPinPackage();

    virtual const std::vector<KvHwPackagePin> &pins() const;
    virtual QString name() const;
    virtual viewlodra::KvHwPinPackage::LayoutType layoutType() const;
    /// (x, y).
    virtual std::pair<int, int> dimensions() const;
    /// The fixed functions of the pin's pads, in pad order; duplicates stay.
    virtual std::vector<viewlodra::KvHwPadFunction> fixedFunctions(const KvHwPackagePin &pin) const;
    virtual std::set<QString> padTypes(const KvHwPackagePin &pin) const;
    /// (port, port pin) of each of the pin's pads that has a port, in pad order.
    virtual std::vector<std::pair<int, int>> portPins(const KvHwPackagePin &pin) const;
    /// The names of the pins carrying the port pin in natural order, joined by "/";
    /// with " (pad: ...)" when such a pin has several pads with a port; empty when none.
    virtual QString portPinDisplayName(int port, int portPin) const;

protected:
    /// The pads of the pin that the pad table holds, in pad order.
    std::vector<const viewlodra::KvHwPad *> foundPads(const KvHwPackagePin &pin) const;

    const viewlodra::KvHwPinPackage *package = nullptr;
    PadTable padTable;
};

/// The package of a module: its own pins, each mapped onto the pads of the inner
/// package's pins at its inner positions.
class KvModulePinPackage : public KvPinPackage
{
public:
    /// The inner package and the module package must outlive the pin package.
    KvModulePinPackage(const viewlodra::KvHwPinPackage &innerPackage, PadTable padTable,
                       const viewstudio::KvHwModulePinPackage *modulePackage);
    ~KvModulePinPackage() override;

    const std::vector<KvHwPackagePin> &pins() const override;
    QString name() const override;
    viewlodra::KvHwPinPackage::LayoutType layoutType() const override;
    std::pair<int, int> dimensions() const override;
    /// The base's pad types and the pin's module connection, when it states one.
    std::set<QString> padTypes(const KvHwPackagePin &pin) const override;

private:
    void buildModulePins();

    const viewstudio::KvHwModulePinPackage *modulePackage = nullptr;
    std::vector<KvHwPackagePin> modulePins;
};

/// "Y", "YES", "TRUE" (any case) or a decimal int of at least 1.
bool isTrueText(const QString &text);
/// "Y", "YES", "TRUE", "N", "NO", "FALSE" (any case) or any decimal int.
bool isBooleanText(const QString &text);
/// "NA" in any case.
bool isNotApplicableText(const QString &text);
bool isWholeNumberText(const QString &text);
/// Items of decimal digits or "0x"/"0X" and hexadecimal digits, separated by single ';'.
bool isPinNumberList(const QString &text);
/// The items of a pin-number list in order (an item beyond int gives 0); empty for
/// any other text.
std::vector<int> parsePinNumberList(const QString &text);

} // namespace velden::config_toolkit::devicedb
