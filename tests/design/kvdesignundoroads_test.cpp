// Edits, undo and redo against the stand-in back end, in a throw-away suite.

#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/design/kvstandinroadtest.h"
#include "toolkit/design/izeldesignfiledevicemodifier.h"
#include "toolkit/design/kvserverlauncher.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QDir>
#include <QMimeData>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::config_toolkit;

namespace {

// The device and UART location that every test here edits.
const QString kDevice = QStringLiteral("dev0");
const QString kUart = QStringLiteral("uart[0]");

} // namespace

class DesignUndoRoads : public StandInRoadTest
{
protected:
    // Skips when the base setup skipped or failed. Otherwise it opens the suite's design and
    // enables undo, so each edit pushes an entry onto undoStack.
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
        m_manager->enableUndo();
        m_discards = 0;
    }

    // The value as the back end holds it now (the poll drops what the views cached).
    QString baudRate()
    {
        // Handles pending server messages before reading the value.
        m_manager->processServerMessages();
        return m_manager->getParameterValue(kDevice, kUart, QStringLiteral("baudRate"));
    }

    // Raw bytes of the design file, used to check what save wrote.
    QByteArray designOnDisk() const { return kvtest::readFile(m_suite->designPath()); }

    int m_discards = 0;
};

TEST_F(DesignUndoRoads, SetUndoRedoSaveUndo)
{
    ASSERT_EQ(baudRate(), QStringLiteral("115200"));

    const KvErrorInfo set = m_manager->setParameterValue(kDevice, makeLocationInfoLocation(kDevice, kUart, "baudRate"),
                                                         kUart, QStringLiteral("UART 0"), QStringLiteral("baudRate"),
                                                         QStringLiteral("Baud rate"), QStringLiteral("9600"));
    ASSERT_EQ(set.code(), 0) << set.message().toStdString();
    EXPECT_EQ(baudRate(), QStringLiteral("9600"));
    EXPECT_TRUE(m_manager->isModified());
    ASSERT_EQ(m_manager->undoStack()->count(), 1);
    // The entry text comes from the display name "Baud rate", not the parameter id.
    EXPECT_EQ(m_manager->undoStack()->text(0), QStringLiteral("'Baud rate' Changed"));

    m_manager->trampolineUndo();
    EXPECT_EQ(baudRate(), QStringLiteral("115200"));
    // Undoing back to the opened state clears the modified flag.
    EXPECT_FALSE(m_manager->isModified());

    m_manager->trampolineRedo();
    EXPECT_EQ(baudRate(), QStringLiteral("9600"));

    // The save marks the redone state, 9600, as unmodified.
    ASSERT_TRUE(m_manager->save(false));
    EXPECT_FALSE(m_manager->isModified());
    EXPECT_TRUE(designOnDisk().contains("9600"));

    // Undoing past the save makes the design modified again.
    m_manager->trampolineUndo();
    EXPECT_TRUE(m_manager->isModified());
    EXPECT_EQ(baudRate(), QStringLiteral("115200"));
    // No prompt was shown during any of these steps.
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DesignUndoRoads, RefusedValueLeavesNoEntry)
{
    const KvErrorInfo refused = m_manager->setParameterValue(
        kDevice, makeLocationInfoLocation(kDevice, kUart, "baudRate"), kUart, QStringLiteral("UART 0"),
        QStringLiteral("baudRate"), QStringLiteral("Baud rate"), QStringLiteral("12"));
    // The back end refuses 12 with code -1 and a message; no undo entry or modification follows.
    EXPECT_EQ(refused.code(), -1);
    EXPECT_FALSE(refused.message().isEmpty());
    EXPECT_EQ(m_manager->undoStack()->count(), 0);
    EXPECT_FALSE(m_manager->isModified());
    EXPECT_EQ(baudRate(), QStringLiteral("115200"));
}

TEST_F(DesignUndoRoads, AliasesAndPasteUndoToTheirSnapshots)
{
    // Kept so the final undo can be compared with it.
    const QStringList before = m_manager->getAliases(kDevice, kUart);
    ASSERT_TRUE(m_manager->setAliases(kDevice, nullptr, kUart, "UART 0", {"CONSOLE"}).isSuccess());
    m_manager->processServerMessages();
    EXPECT_EQ(m_manager->getAliases(kDevice, kUart), QStringList({"CONSOLE"}));

    // Settings copied from one pin pasted onto another.
    const std::unique_ptr<QMimeData> copied(m_manager->copyPersonality(kDevice, "port[0].pin[0]"));
    ASSERT_TRUE(m_manager->canPastePersonality(kDevice, copied.get(), "port[0].pin[1]"));
    const KvErrorInfo pasted =
        m_manager->pastePersonality(kDevice, nullptr, "'Pin 1' Pasted", "port[0].pin[1]", "Pin 1", copied.get());
    ASSERT_TRUE(pasted.isSuccess()) << pasted.message().toStdString();
    m_manager->processServerMessages();
    EXPECT_EQ(m_manager->getParameterValue(kDevice, "port[0].pin[1]", "label"), "Red LED");
    EXPECT_EQ(m_manager->getPersonalityTemplateId(kDevice, "port[0].pin[1]"), "gpio-1.1");

    // Two undos, one for the paste and one for the aliases, return to the opened state.
    m_manager->trampolineUndo();
    m_manager->trampolineUndo();
    m_manager->processServerMessages();
    EXPECT_EQ(m_manager->getParameterValue(kDevice, "port[0].pin[1]", "label"), "User button");
    EXPECT_EQ(m_manager->getAliases(kDevice, kUart), before);
    // With both edits undone, the design counts as unmodified again.
    EXPECT_FALSE(m_manager->isModified());
    EXPECT_TRUE(m_prompts->shown.empty());
}
