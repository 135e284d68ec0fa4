#pragma once

#include "panels/zelcustomtextbox.h"

#include <QtGlobal>

namespace velden::base_configurator {

/// A text box that stands for an address span; the end address is inclusive.
class ZelMemoryTextBox : public ZelCustomTextBox
{
public:
    ZelMemoryTextBox(const QColor &fillColor, const QColor &textColor, quint64 startAddress, quint64 endAddress);
    ~ZelMemoryTextBox() override;

    quint64 startAddress() const { return m_startAddress; }
    quint64 endAddress() const { return m_endAddress; }

private:
    quint64 m_startAddress = 0;
    quint64 m_endAddress = 0;
};

/// The box of a memory region.
class ZelMemoryRegionTextBox : public ZelMemoryTextBox
{
public:
    using ZelMemoryTextBox::ZelMemoryTextBox;
    ~ZelMemoryRegionTextBox() override;
};

/// The box of a memory range: its text runs down the box, turned a quarter clockwise, with a
/// bracket along its left edge.
class ZelMemoryRangeTextBox : public ZelMemoryTextBox
{
public:
    using ZelMemoryTextBox::ZelMemoryTextBox;
    ~ZelMemoryRangeTextBox() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    double contentHeight(double spacing) const override;
    double contentWidth() const override;
    void updateGeometry() override;
};

} // namespace velden::base_configurator
