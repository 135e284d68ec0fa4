#pragma once

#include "panels/kvlocationinfomodel.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidget.h"
#include "tests/panels/kvmemorydesignmanager.h"
#include "tests/panels/kvpanelstestsupport.h"

#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>

namespace kvtest {

/// A panel over a memory manager and a model of the records the test gives.
class PanelTest : public ::testing::Test
{
protected:
    using Panel = velden::base_configurator::ZelLocationInfoWidget;
    using Model = velden::base_configurator::KvLocationInfoModel;

    PanelTest()
        : manager(std::make_unique<MemoryDesignManager>(velden::config_toolkit::KvDeviceInfo(
              QStringLiteral("MX10"), QStringLiteral("dev0"), QStringLiteral("MX10"), QStringLiteral("MCU"))))
    {
    }

    /// The model and a panel for the categories (all of the input's, in the given order).
    Panel &build(const Model::LocationsByCategory &input,
                 std::vector<velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory> categories,
                 bool readOnly = false)
    {
        model = std::make_unique<Model>(manager.get(), QStringLiteral("dev0"), input);
        panel = std::make_unique<Panel>(std::move(categories), manager.get(), QStringLiteral("dev0"), readOnly);
        panel->setModel(model.get());
        return *panel;
    }

    QTreeWidgetItem *row(const QString &id) const { return panel->itemForLocation(id); }

    /// "text" of every visible row in pre-order, indented by depth with two spaces.
    QStringList visibleRows() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(panel->tree()); *it; ++it) {
            bool shown = !(*it)->isHidden();
            int depth = 0;
            for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent()) {
                shown = shown && !up->isHidden();
                ++depth;
            }
            if (shown)
                out << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
        }
        return out;
    }

    std::unique_ptr<MemoryDesignManager> manager;
    std::unique_ptr<Model> model;
    std::unique_ptr<Panel> panel;
};

inline velden::config_toolkit::ZelParamChoiceEntryView choice(const QString &id, const QString &name)
{
    return velden::config_toolkit::ZelParamChoiceEntryView(id, name, true, 1, QString(), QString());
}

} // namespace kvtest
