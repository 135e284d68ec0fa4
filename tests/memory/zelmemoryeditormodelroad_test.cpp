// The memory editor model over the sample design of the fixture suite, served by the stand-in
// back end: it reads the design's regions and memory range and the device's memory views,
// sends only changed regions (an update, an addition, a removal), each as one undoable step
// that undo takes back, and returns the back end's refusal with no step left on the undo stack.
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryroadsupport.h"
#include "tests/design/kvdesignfiletestsupport.h"

#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/devicedb/kvdevicedbregistration.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/memory/zelmemorymodelmaker.h"

#include <QApplication>
#include <QProcess>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace velden::config_toolkit;
using velden::base_configurator::ZelMemoryEditorModel;
using velden::base_configurator::ZelMemoryViewRegion;

namespace {

using memorytest::printRegions;

// argv: ... <design> <tools folder> <fault: "" or "fault">.
int editRole(int argc, char **argv)
{
    // The role's arguments end with the design, the tools folder and a fault word; last() reads
    // that final word.
    memorytest::SuiteRoleChild role(argc, argv);
    // Only the exact word "fault" starts the fault run; runRole sends "-" otherwise, so the
    // argument is never empty.
    const bool fault = role.last() == QLatin1String("fault");
    {
        const std::unique_ptr<KvDesignFileManager> opened = role.openDesign();
        // A distinct exit code lets the parent tell a design that failed to open from a run that
        // printed nothing useful.
        if (!opened)
            return 20;
        KvDesignFileManager &manager = *opened;
        // The manager owns this stack; every STEPS line counts the commands on it.
        QUndoStack *stack = manager.undoStack();
        ZelMemoryEditorModel model(&manager, QStringLiteral("dev0"));
        // Each flag prints as 1 or 0; the normal run expects "MEMORY LOCATION 1 PERSONALITY 1".
        std::printf("MEMORY LOCATION %d PERSONALITY %d\n", int(model.isMemoryLocation(QStringLiteral("memory[0]"))),
                    int(model.hasMemoryPersonality()));
        printRegions("REGIONS", model);
        // The map's key is the memory id. Each range prints as location, memory id, name and hex
        // offset+size, for example "RANGE bootloader[0] flash0 boot@0+800".
        for (auto it = model.memoryRanges().cbegin(); it != model.memoryRanges().cend(); ++it) {
            for (const auto &range : it.value())
                std::printf("RANGE %s %s %s@%llx+%llx\n", qPrintable(range.location.locationText()), qPrintable(it.key()),
                            qPrintable(range.name), static_cast<unsigned long long>(range.offset),
                            static_cast<unsigned long long>(range.size));
        }
        const QList<ZelMemoryViewRegion> views = model.memoryViewRegions(QStringLiteral("flash0"));
        for (const ZelMemoryViewRegion &view : views)
            std::printf("VIEW %s %llx+%llx %s\n", qPrintable(view.mapId), static_cast<unsigned long long>(view.address),
                        static_cast<unsigned long long>(view.size), qPrintable(view.cores.begin()->name));
        // Items are built from the views just read and printed with a hex start, for example
        // "RANGE ITEM boot 0".
        for (const auto &item : model.memoryRangeItems(views))
            std::printf("RANGE ITEM %s %llx\n", qPrintable(item.name), static_cast<unsigned long long>(item.start));

        // Each write sends only the changed regions; the back end merges them by location.
        QStringList locations;
        // A region without a location prints "-", so the LOCATIONS line keeps one word per region.
        for (const ZelMemoryRegion &region : model.memoryRegions())
            locations << (region.location ? region.location->locationText() : QStringLiteral("-"));
        std::printf("LOCATIONS %s\n", qPrintable(locations.join(QLatin1Char(' '))));
        ZelMemoryRegion nvm;
        // If several regions are named nvm_data, the last one wins.
        for (const ZelMemoryRegion &region : model.memoryRegions()) {
            if (region.name == QLatin1String("nvm_data"))
                nvm = region;
        }
        // 0x1000 becomes 0x800, so the expected line after the update is nvm_data@7000+800.
        nvm.size = 0x800;
        // Only this one region is sent. The normal run expects code 0 with "Success!" and one
        // step; in the fault run the back end refuses, the code is -1 and the stack stays empty.
        const KvErrorInfo result = model.updateMemoryRegions({nvm});
        std::printf("UPDATE %d %s\n", result.code(), qPrintable(result.message()));
        std::printf("STEPS %d\n", int(stack->count()));
        printRegions("AFTER UPDATE", model);

        // The new region starts at 0x7000 + 0x800 = 0x7800, right where nvm_data now ends. It
        // takes nvm_data's cores and gets the next location, memory[0].region[3].
        ZelMemoryRegion added(QStringLiteral("flash0"), nvm.cores, QStringLiteral("extra"), 0x7800, 0x100,
                              QStringLiteral("USER_DEFINED"), 127, 0, QString(), QString(), std::nullopt);
        const KvErrorInfo addResult = model.addMemoryRegion(added);
        std::printf("ADD %d\n", addResult.code());
        printRegions("AFTER ADD", model);
        QStringList removed;
        for (const ZelMemoryRegion &region : model.memoryRegions()) {
            // Only regions with a location can be named for removal; here that gives
            // memory[0].region[0] (code) and memory[0].region[3] (extra).
            if ((region.name == QLatin1String("extra") || region.name == QLatin1String("code")) && region.location)
                removed << region.location->locationText();
        }
        // Both locations go in one call, which adds one step: the normal run then expects STEPS 3
        // (update, add, remove).
        std::printf("REMOVE %s %d\n", qPrintable(removed.join(QLatin1Char(' '))), model.removeMemoryRegions(removed).code());
        std::printf("STEPS %d\n", int(stack->count()));
        printRegions("AFTER REMOVE", model);
        // The fault run skips undoing, so its output has no AFTER UNDO line.
        if (!fault) {
            // Undo runs in reverse order: the removal, then the addition, then the update. That
            // restores code, drops extra and puts nvm_data back to 0x1000.
            while (stack->canUndo())
                stack->undo();
            printRegions("AFTER UNDO", model);
        }
        // Prompts raised during the run are printed, so the parent's captured text shows them too.
        for (const auto &shown : role.prompts->shown)
            std::printf("%s %s\n", qPrintable(shown.kind), qPrintable(shown.text));
        manager.close();
    }
    // printf output is buffered; flushing puts it all in the captured output before the role
    // returns.
    std::fflush(stdout);
    return 0;
}

// Registration happens during static initialisation; both tests assert it succeeded before
// starting the child.
const bool editRoleRegistered = kvtest::registerChildRole("memory-editor-edit", editRole);

QString runRole(const QString &fault)
{
    // A fault run tells the back end to fail updateMemoryRegions and passes "fault" as the last
    // argument; a normal run passes no fault setting and "-".
    return memorytest::runSuiteRole(QStringLiteral("memory-editor-edit"),
                                    fault.isEmpty() ? QString() : QStringLiteral("updateMemoryRegions=error"),
                                    fault.isEmpty() ? QStringLiteral("-") : fault);
}

TEST(MemoryEditorModelRoad, ReadsTheDesignAndUndoesARegionUpdate)
{
    // Both tests need the back-end executable; without its path they are skipped rather than
    // failed.
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(editRoleRegistered);
    // Each check below is a substring test, so the order of lines is checked only where one
    // expected string spans several lines.
    const QString out = runRole(QString());
    const std::string text = out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("MEMORY LOCATION 1 PERSONALITY 1\n"))) << text;
    // Regions print as name@address+size in hex, in model order.
    EXPECT_TRUE(out.contains(QStringLiteral("REGIONS code@0+7000 nvm_data@7000+1000 ram@0+1000\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("RANGE bootloader[0] flash0 boot@0+800\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("VIEW flash0_code 0+8000 CORE_NAME_CM0P_0\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("RANGE ITEM boot 0\n"))) << text;
    // STEPS 1 must follow UPDATE directly: the one update made exactly one step.
    EXPECT_TRUE(out.contains(QStringLiteral("UPDATE 0 Success!\nSTEPS 1\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("AFTER UPDATE code@0+7000 nvm_data@7000+800 ram@0+1000\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("LOCATIONS memory[0].region[0] memory[0].region[1] memory[0].region[2]\n")))
        << text;
    // The added region is listed after the existing three.
    EXPECT_TRUE(out.contains(QStringLiteral("ADD 0\nAFTER ADD code@0+7000 nvm_data@7000+800 ram@0+1000 extra@7800+100\n")))
        << text;
    // Code and extra go away in one step, bringing the count to 3.
    EXPECT_TRUE(out.contains(QStringLiteral("REMOVE memory[0].region[0] memory[0].region[3] 0\nSTEPS 3\n"))) << text;
    EXPECT_TRUE(out.contains(QStringLiteral("AFTER REMOVE nvm_data@7000+800 ram@0+1000\n"))) << text;
    // After every step is undone, all three original regions are back with their first sizes and
    // extra is gone.
    EXPECT_TRUE(out.contains(QStringLiteral("AFTER UNDO code@0+7000 nvm_data@7000+1000 ram@0+1000\n"))) << text;
}

TEST(MemoryEditorModelRoad, ARefusedUpdateIsReturnedAndLeavesNoStep)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(editRoleRegistered);
    const QString out = runRole(QStringLiteral("fault"));
    const std::string text = out.toStdString();
    // Any message may follow the -1 code.
    EXPECT_TRUE(out.contains(QStringLiteral("UPDATE -1 "))) << text;
    EXPECT_FALSE(out.contains(QStringLiteral("UPDATE 0 "))) << text;
    // The first STEPS line comes right after the refused update; the later add and remove may
    // still add steps.
    EXPECT_TRUE(out.contains(QStringLiteral("STEPS 0\n"))) << text;
    // nvm_data keeps 0x1000: the refused update changed nothing in the model.
    EXPECT_TRUE(out.contains(QStringLiteral("AFTER UPDATE code@0+7000 nvm_data@7000+1000 ram@0+1000\n"))) << text;
}

} // namespace
