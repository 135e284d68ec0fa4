// Deleting a region from the Memory Regions page over the sample design, served by the
// stand-in back end, with the page's signals wired to the memory editor model's writes as the
// memory panel wires them: one undo step that undo and redo take back and forth, and a refused
// change that leaves the design and the undo stack as they were.
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelregionstree.h"
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/memory/memoryroadsupport.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/environment/kvzelenvholder.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelmemorymodelmaker.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velden::config_toolkit;
using velden::base_configurator::ZelMemoryEditorModel;
using velden::base_configurator::ZelMemoryRegionsWidget;
using velden::base_configurator::ZelRegionsTree;

namespace {

using memorytest::printRegions;

// Prints the stack's command count, current index and undo text on one line; the tests match this
// exact line followed by the next region listing, so after an undo the index drops to 0 and the
// undo text is empty.
void printSteps(const QUndoStack &stack)
{
    std::printf("STEPS %d INDEX %d TEXT '%s'\n", int(stack.count()), int(stack.index()), qPrintable(stack.undoText()));
}

// argv: ... <design> <tools folder> <"fault" or "-">.
int deleteRole(int argc, char **argv)
{
    // The role reads its arguments from argv; only the last one matters here, and the word "fault"
    // switches off the undo and redo half of the run.
    memorytest::SuiteRoleChild role(argc, argv);
    const bool fault = role.last() == QLatin1String("fault");
    {
        // A null manager means the design did not open, and exit code 20 tells that apart from 21
        // (no "flash0" tree). The inner block destroys the widget, model and manager before stdout
        // is flushed, so their output comes first.
        const std::unique_ptr<KvDesignFileManager> opened = role.openDesign();
        if (!opened)
            return 20;
        KvDesignFileManager &manager = *opened;
        QUndoStack *stack = manager.undoStack();
        ZelMemoryEditorModel model(&manager, QStringLiteral("dev0"));
        ZelMemoryRegionsWidget widget(&model, &manager);
        // Only non-empty lists reach the model. The success test expects no "UPDATE" line at all,
        // so a deletion must travel only through removeMemoryRegions.
        QObject::connect(&widget, &ZelMemoryRegionsWidget::updateMemoryRegions,
                         [&model](const QList<ZelMemoryRegion> &regions) {
                             if (!regions.isEmpty())
                                 std::printf("UPDATE %d\n", model.updateMemoryRegions(regions).code());
                         });
        // Prints the locations joined by spaces and the model's result code, e.g. "REMOVE
        // memory[0].region[0] 0" on success or -1 when the back end refuses.
        QObject::connect(&widget, &ZelMemoryRegionsWidget::removeMemoryRegions, [&model](const QStringList &locations) {
            std::printf("REMOVE %s %d\n", qPrintable(locations.join(QLatin1Char(' '))),
                        model.removeMemoryRegions(locations).code());
        });
        model.clearCache();
        widget.refresh(&model);
        printRegions("REGIONS", model);
        // value() gives null when the widget has no tree for "flash0".
        ZelRegionsTree *tree = widget.regionsTrees().value(QStringLiteral("flash0"));
        if (!tree)
            return 21;
        // Makes the region row named "code" current; if no row has that name the current item
        // stays as it was, and the delete below acts on that.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->isRegionRow(tree->topLevelItem(i)) && tree->regionName(tree->topLevelItem(i)) == QLatin1String("code"))
                tree->setCurrentItem(tree->topLevelItem(i));
        }
        // The delete runs synchronously through the connected lambda, so the "REMOVE" line is
        // printed before the first "STEPS" line.
        tree->deleteAction()->trigger();
        printSteps(*stack);
        printRegions("AFTER DELETE", model);
        // A refused deletion should push no command, so undo and redo are only exercised on
        // success.
        if (!fault) {
            stack->undo();
            printSteps(*stack);
            printRegions("AFTER UNDO", model);
            stack->redo();
            printSteps(*stack);
            printRegions("AFTER REDO", model);
        }
        manager.close();
    }
    std::fflush(stdout);
    return 0;
}

// Registration runs during static initialisation, before any test starts the child process under
// this role name.
const bool deleteRoleRegistered = kvtest::registerChildRole("regions-tree-delete", deleteRole);

QString runDeleteRole(bool fault)
{
    // In fault mode the back end is told to fail "updateMemoryRegions", and the child gets "fault"
    // as its last argument instead of "-".
    return memorytest::runSuiteRole(QStringLiteral("regions-tree-delete"),
                                    fault ? QStringLiteral("updateMemoryRegions=error") : QString(),
                                    fault ? QStringLiteral("fault") : QStringLiteral("-"));
}

// kDeleted is kBefore with the "code" region gone, since "code" is the region being deleted.
const QString kBefore = QStringLiteral("code@0+7000 nvm_data@7000+1000 ram@0+1000\n");
const QString kDeleted = QStringLiteral("nvm_data@7000+1000 ram@0+1000\n");

} // namespace

TEST(RegionsTreeRoad, DeletingARegionIsOneStepThatUndoAndRedoTakeBackAndForth)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(deleteRoleRegistered);
    const QString out = runDeleteRole(false);
    const std::string text = out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("REGIONS ") + kBefore)) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("REMOVE memory[0].region[0] 0\n"))) << text;
    EXPECT_FALSE(out.contains(QStringLiteral("UPDATE "))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("STEPS 1 INDEX 1 TEXT 'Delete memory region'\nAFTER DELETE ") + kDeleted))
        << text;
    EXPECT_TRUE(out.contains(QStringLiteral("STEPS 1 INDEX 0 TEXT ''\nAFTER UNDO ") + kBefore)) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("STEPS 1 INDEX 1 TEXT 'Delete memory region'\nAFTER REDO ") + kDeleted))
        << text;
}

TEST(RegionsTreeRoad, ARefusedDeletionLeavesTheDesignAndTheUndoStackAsBefore)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(deleteRoleRegistered);
    const QString out = runDeleteRole(true);
    const std::string text = out.toStdString();
    // -1 is the refused result, and "STEPS 0" shows no command reached the undo stack.
    EXPECT_TRUE(out.contains(QStringLiteral("REMOVE memory[0].region[0] -1\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("STEPS 0 INDEX 0 TEXT ''\nAFTER DELETE ") + kBefore)) << text;
}
