/*
 * Test scaffolding for the location-info panel. PanelTest owns a MemoryDesignManager, a model
 * built from records the test supplies, and a panel wired to that model, and offers row lookups
 * and a flattened text view of the visible tree. build must run before row or visibleRows, since
 * both reach through the panel it creates. QuestionPrompts, RecordingPanel and DelegatingManager
 * let a test capture questions, critical messages and template openings, and watch manager calls
 * whose defaults still answer from a MemoryDesignManager's tables. choice builds a single entry
 * for personality choice lists.
 */
#pragma once

#include "panels/kvlocationinfomodel.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidget.h"
#include "tests/panels/kvmemorydesignmanager.h"
#include "tests/panels/kvpanelstestsupport.h"

#include "toolkit/design/kvdesignfileuserprompts.h"

#include <QTreeWidgetItemIterator>

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <memory>

namespace kvtest {

/// A panel over a memory manager and a model of the records the test gives.
class PanelTest : public ::testing::Test
{
protected:
    using Panel = velden::base_configurator::ZelLocationInfoWidget;
    using Model = velden::base_configurator::KvLocationInfoModel;

    // Each fixture starts with a manager holding one device record; build later passes the string
    // "dev0" as the device id to both model and panel.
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
        // The model and the panel read from the same manager and the same device id; the fixture
        // keeps ownership of the manager and hands out only its raw pointer.
        model = std::make_unique<Model>(manager.get(), QStringLiteral("dev0"), input);
        panel = std::make_unique<Panel>(std::move(categories), manager.get(), QStringLiteral("dev0"), readOnly);
        // The panel gets a raw pointer to the model, so the model must stay alive as long as the
        // panel; both are fixture members kept until teardown.
        panel->setModel(model.get());
        return *panel;
    }

    // Only valid after build, since panel is empty before that.
    QTreeWidgetItem *row(const QString &id) const { return panel->itemForLocation(id); }

    /// "text" of every visible row in pre-order, indented by depth with two spaces.
    QStringList visibleRows() const
    {
        QStringList out;
        // With default flags QTreeWidgetItemIterator visits every item in pre-order, hidden ones
        // included, so visibility is worked out by hand below.
        for (QTreeWidgetItemIterator it(panel->tree()); *it; ++it) {
            bool shown = !(*it)->isHidden();
            int depth = 0;
            // A row counts as shown only if it and every ancestor are not hidden, and the same
            // climb counts ancestors for the indent. Example: a grandchild under two visible rows
            // gets depth 2, so four spaces; a child of a hidden top-level row is dropped even when
            // it is not hidden itself.
            for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent()) {
                shown = shown && !up->isHidden();
                ++depth;
            }
            if (shown)
                out << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
        }
        return out;
    }

    // Declared first so it is destroyed last, after the panel and model that were given raw
    // pointers to it.
    std::unique_ptr<MemoryDesignManager> manager;
    std::unique_ptr<Model> model;
    // Declared last so it is destroyed first, before the model it was given.
    std::unique_ptr<Panel> panel;
};

/// Prompts that record each question and answer it as told.
class QuestionPrompts : public velden::config_toolkit::KvDesignFileUserPrompts
{
public:
    // Only the first text argument is recorded; the other two are ignored. Every call returns the
    // current answer, so a test sets answer before the action that asks.
    bool askWarningQuestion(const QString &text, const QString &, const QString &) override
    {
        questions << text;
        return answer;
    }
    QStringList questions;
    // Defaults to true, the value every question gets until a test changes it.
    bool answer = true;
};

/// A panel whose message boxes and file openings are recorded instead of shown.
class RecordingPanel : public velden::base_configurator::ZelLocationInfoWidget
{
public:
    using ZelLocationInfoWidget::ZelLocationInfoWidget;
    using ZelLocationInfoWidget::isInsideLibraryFolders;
    // Text of each critical message the panel raised, in call order.
    QStringList messages;
    // Paths the panel asked to open, in call order.
    QStringList opened;

protected:
    void showCriticalMessage(const QString &text) override { messages << text; }
    void openTemplateSource(const QString &path) override { opened << path; }
};

/// A GoogleMock manager whose queries and changes default to a memory manager's tables.
class DelegatingManager : public ::testing::NiceMock<MockDesignFileManager>
{
public:
    // Each ON_CALL only sets a default, so a test can still add EXPECT_CALL or its own ON_CALL for
    // a single method; NiceMock keeps calls without expectations quiet. Methods not listed here
    // fall back to gmock's own default results.
    explicit DelegatingManager(MemoryDesignManager &state)
    {
        using ::testing::_;
        using ::testing::Invoke;
        // The defaults hold this raw pointer, so state must outlive the DelegatingManager.
        MemoryDesignManager *s = &state;
        ON_CALL(*this, device(_)).WillByDefault(Invoke(s, &MemoryDesignManager::device));
        ON_CALL(*this, hasPersonalityTemplates(_, _))
            .WillByDefault(Invoke(s, &MemoryDesignManager::hasPersonalityTemplates));
        ON_CALL(*this, isLocationEnabled(_, _)).WillByDefault(Invoke(s, &MemoryDesignManager::isLocationEnabled));
        ON_CALL(*this, getLockReason(_, _)).WillByDefault(Invoke(s, &MemoryDesignManager::getLockReason));
        ON_CALL(*this, getPersonalityChoices(_, _))
            .WillByDefault(Invoke(s, &MemoryDesignManager::getPersonalityChoices));
        ON_CALL(*this, getPersonalityTemplateId(_, _))
            .WillByDefault(Invoke(s, &MemoryDesignManager::getPersonalityTemplateId));
        ON_CALL(*this, getAliases(_, _)).WillByDefault(Invoke(s, &MemoryDesignManager::getAliases));
        ON_CALL(*this, getDefaultName(_, _)).WillByDefault(Invoke(s, &MemoryDesignManager::getDefaultName));
        ON_CALL(*this, getPersonalityFile(_, _)).WillByDefault(Invoke(s, &MemoryDesignManager::getPersonalityFile));
        ON_CALL(*this, getParentLocationId(_, _))
            .WillByDefault(Invoke(s, &MemoryDesignManager::getParentLocationId));
        ON_CALL(*this, getRootLocationId(_, _)).WillByDefault(Invoke(s, &MemoryDesignManager::getRootLocationId));
        // userPrompts hands out this object's own prompts member, so every question asked through
        // the manager lands in prompts.questions.
        ON_CALL(*this, userPrompts()).WillByDefault(::testing::Return(&prompts));
        ON_CALL(*this, getDiagramJSON(_, _, _, _)).WillByDefault(Invoke(s, &MemoryDesignManager::getDiagramJSON));
        ON_CALL(*this, getDiagramShapeData(_, _, _, _))
            .WillByDefault(Invoke(s, &MemoryDesignManager::getDiagramShapeData));
        ON_CALL(*this, getAvailableLocations(_))
            .WillByDefault(Invoke(s, &MemoryDesignManager::getAvailableLocations));
    }
    // Owned by the manager; set prompts.answer to choose how questions reaching the panel are
    // answered.
    QuestionPrompts prompts;
};

// Builds a choice entry from the given id and display name; the remaining constructor arguments
// are the same fixed values for every entry.
inline velden::config_toolkit::ZelParamChoiceEntryView choice(const QString &id, const QString &name)
{
    return velden::config_toolkit::ZelParamChoiceEntryView(id, name, true, 1, QString(), QString());
}

} // namespace kvtest
