/*
 * Builds the kvgolden code-writer file for the codegen tests: one KvCodeWriterFile with "h" and
 * "c" extensions, filled with every element kind. These are includes, defines, variables, external
 * declarations, structs, nested arrays, a comment, functions with each placement and a raw
 * file-level instruction. Several elements sit under a preprocessor condition. Nested structs and
 * arrays are filled through the pointers returned by the add calls, and the caller receives
 * ownership of the finished file. goldenDir gives the codegen fixtures folder.
 */
#include "tests/codegen/codegentestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/codegen/kvcodewriteraggregates.h"
#include "toolkit/codegen/kvcodewriterelements.h"
#include "toolkit/codegen/kvcodewriterfile.h"
#include "toolkit/codegen/kvcodewriterfunction.h"

namespace codegentest {

using namespace velden::config_toolkit::codegen;

QString goldenDir()
{
    return kvtest::fixturesDir() + QStringLiteral("/codegen");
}

std::unique_ptr<KvCodeWriterFile> makeGoldenFile()
{
    // These are the condition texts passed to every element: none for plain elements, trace and
    // withStd as preprocessor expressions.
    const QString none;
    const QString trace = QStringLiteral("defined(KV_GOLDEN_TRACE)");
    const QString withStd = QStringLiteral("!defined(KV_GOLDEN_NO_STDLIB)");
    // addFunction takes its placement as an int, so the enum values are converted once here.
    const int global = int(KvCodeWriterFunctionPlacement::Global);
    const int local = int(KvCodeWriterFunctionPlacement::Local);
    const int inlined = int(KvCodeWriterFunctionPlacement::HeaderInline);

    auto file = std::make_unique<KvCodeWriterFile>(
        QStringLiteral("kvgolden"), QStringLiteral("Golden licence, line one.\nGolden licence, line two.\n"),
        QStringLiteral("The golden pair of the code writer: every element kind once, and a */ in the description "
                       "that must not end the comment."),
        QStringList{QStringLiteral("Generator: codegen tests"), QString(), QStringLiteral("Profile: golden")},
        QStringLiteral("h"), QStringLiteral("c"));
    file->setCombinedComment(QStringLiteral("${KvMarkLine}\nThe golden pair as one file.\n${KvMarkLine}"));

    file->addInclude(QStringLiteral("stdint.h"), true, none);
    file->addInclude(QStringLiteral("kvgolden_types.h"), true, none);
    // Both standard headers share the withStd condition and use the opposite flag from the two
    // includes above.
    file->addInclude(QStringLiteral("stddef.h"), false, withStd);
    file->addInclude(QStringLiteral("string.h"), false, withStd);

    // KV_GOLDEN_LIMIT expands over KV_GOLDEN_COUNT and is added after it; KV_GOLDEN_TRACE_LEVEL is
    // the only define under a condition.
    file->addDefine(QStringLiteral("KV_GOLDEN_COUNT"), QStringLiteral("3u"), true, false, false, none);
    file->addDefine(QStringLiteral("KV_GOLDEN_LIMIT"), QStringLiteral("(KV_GOLDEN_COUNT * 2u)"), true, true, false,
                    none);
    file->addDefine(QStringLiteral("KV_GOLDEN_TRACE_LEVEL"), QStringLiteral("2"), true, false, false, trace);

    // The first variable carries an attribute text, while the next ones pass std::nullopt for it;
    // kv_golden_size is initialised from a define.
    file->addVariable(QStringLiteral("uint32_t"), QStringLiteral("kv_golden_counter"),
                      QStringLiteral("__attribute__((aligned(4)))"), QStringLiteral("0u"), false, true, none);
    file->addVariable(QStringLiteral("uint8_t"), QStringLiteral("kv_golden_size"), std::nullopt,
                      QStringLiteral("KV_GOLDEN_COUNT"), true, true, none);
    // Kept with the variable before it, in the source.
    file->addDefine(QStringLiteral("KV_GOLDEN_SEED"), QStringLiteral("7u"), false, true, true, none);
    file->addVariable(QStringLiteral("uint16_t"), QStringLiteral("kv_golden_seed"), std::nullopt,
                      QStringLiteral("KV_GOLDEN_SEED"), true, false, none);
    file->addVariable(QStringLiteral("uint32_t"), QStringLiteral("kv_golden_trace_mask"), std::nullopt,
                      QStringLiteral("0xFFu"), false, true, trace);
    // Both optional slots are empty here: no attribute and no initializer.
    file->addVariable(QStringLiteral("uint32_t"), QStringLiteral("kv_golden_trace_hits"), std::nullopt, std::nullopt,
                      false, false, trace);
    // kv_golden_platform_clock is declared as an external variable.
    file->addExtVariable(QStringLiteral("uint32_t"), QStringLiteral("kv_golden_platform_clock"), true, none, true);

    // Its pins array is declared with size "2" and given exactly two elements.
    KvCodeWriterStruct *block = file->addStruct(QStringLiteral("kv_golden_block_t"), QStringLiteral("kv_golden_block"),
                                                std::nullopt, true, true, false, none);
    block->addMember(QStringLiteral("base"), QStringLiteral("0x40000000u"), none);
    block->addMember(QStringLiteral("irq"), QStringLiteral("12u"), none);
    KvCodeWriterArray *pins = block->addArray(QStringLiteral("pins"), QStringLiteral("2"), none);
    pins->addElement(QStringLiteral("4u"), none);
    pins->addElement(QStringLiteral("5u"), none);

    // The members are named "0" and "2", so nothing is given for index 1; the last flag is true
    // only for this struct.
    KvCodeWriterStruct *irqMap = file->addStruct(QStringLiteral("uint8_t"), QStringLiteral("kv_golden_irq_map"),
                                                 std::nullopt, true, true, true, none);
    irqMap->addMember(QStringLiteral("0"), QStringLiteral("3u"), none);
    irqMap->addMember(QStringLiteral("2"), QStringLiteral("9u"), none);

    // Rows of a sized array, the middle one empty.
    KvCodeWriterArray *matrix = file->addArray(QStringLiteral("uint8_t"), QStringLiteral("kv_golden_matrix"),
                                               std::nullopt, true, true, QStringLiteral("3"), none);
    KvCodeWriterArray *row = matrix->addArray(QStringLiteral("row0"), QStringLiteral("3"), none);
    for (const char *value : {"1u", "2u", "3u"})
        row->addElement(QString::fromLatin1(value), none);
    matrix->addArray(QStringLiteral("row1"), QStringLiteral("3"), none);
    row = matrix->addArray(QStringLiteral("row2"), QStringLiteral("3"), none);
    for (const char *value : {"7u", "8u", "9u"})
        row->addElement(QString::fromLatin1(value), none);

    // An unsized local array of structs.
    KvCodeWriterArray *routes = file->addArray(QStringLiteral("kv_golden_route_t"), QStringLiteral("kv_golden_routes"),
                                               std::nullopt, true, false, QString(), none);
    // Each element of routes is a struct with channel and priority; kv_golden_step reads
    // routes[0].channel.
    KvCodeWriterStruct *route = routes->addStruct(QStringLiteral("first"), none);
    route->addMember(QStringLiteral("channel"), QStringLiteral("1u"), none);
    route->addMember(QStringLiteral("priority"), QStringLiteral("2u"), none);
    route = routes->addStruct(QStringLiteral("second"), none);
    route->addMember(QStringLiteral("channel"), QStringLiteral("3u"), none);
    route->addMember(QStringLiteral("priority"), QStringLiteral("4u"), none);

    file->addComment(QStringLiteral("The interface of the golden pair."), true, none);
    // Declares the external function that kv_golden_init calls.
    file->addExtFunction(QStringLiteral("uint32_t kv_golden_platform_ticks(void)"), none, false);

    // The local step function reads kv_golden_seed and kv_golden_routes, both added above it.
    KvCodeWriterFunction *step = file->addFunction(QStringLiteral("step"),
                                                   QStringLiteral("static uint32_t kv_golden_step(uint32_t value)"),
                                                   local, false, none, QString(), std::nullopt);
    step->addInstruction(QStringLiteral("return value + kv_golden_seed + kv_golden_routes[0].channel;"), none);

    // Unlike reset, init passes an empty sixth text and sets the last, optional argument, so both
    // argument forms are covered.
    KvCodeWriterFunction *init = file->addFunction(QStringLiteral("init"), QStringLiteral("void kv_golden_init(void)"),
                                                   global, false, none, QString(),
                                                   QStringLiteral("/* kv_golden_init */"));
    init->addInstruction(QStringLiteral("kv_golden_counter = kv_golden_step(kv_golden_platform_ticks());"), none);
    // A conditional instruction inside an unconditional function.
    init->addInstruction(QStringLiteral("kv_golden_trace_hits = 0u;"), trace);

    KvCodeWriterFunction *reset = file->addFunction(
        QStringLiteral("reset"), QStringLiteral("void kv_golden_reset(uint32_t value)"), global, false, none,
        QStringLiteral("void kv_golden_reset(uint32_t)"), std::nullopt);
    reset->addInstruction(QStringLiteral("kv_golden_counter = value;"), none);

    // hook has no instructions, and unused differs from it only by the flag set to true.
    file->addFunction(QStringLiteral("hook"), QStringLiteral("void kv_golden_hook(void)"), global, false, none,
                      QString(), std::nullopt);
    file->addFunction(QStringLiteral("unused"), QStringLiteral("void kv_golden_unused(void)"), global, true, none,
                      QString(), std::nullopt);

    // The only function with header-inline placement.
    KvCodeWriterFunction *count = file->addFunction(QStringLiteral("count"),
                                                    QStringLiteral("static inline uint8_t kv_golden_count(void)"),
                                                    inlined, false, none, QString(), std::nullopt);
    count->addInstruction(QStringLiteral("return (uint8_t)KV_GOLDEN_COUNT;"), none);

    // A local function and its declaration, both under a condition.
    KvCodeWriterFunction *traceLocal = file->addFunction(
        QStringLiteral("trace"), QStringLiteral("static void kv_golden_trace(uint32_t value)"), local, false, trace,
        QString(), std::nullopt);
    traceLocal->addInstruction(QStringLiteral("kv_golden_trace_hits += value & kv_golden_trace_mask;"), none);
    // traceAll calls kv_golden_trace, and both sit under the same trace condition.
    KvCodeWriterFunction *traceGlobal = file->addFunction(
        QStringLiteral("traceAll"), QStringLiteral("void kv_golden_trace_all(void)"), global, false, trace, QString(),
        std::nullopt);
    traceGlobal->addInstruction(QStringLiteral("kv_golden_trace(kv_golden_counter);"), none);

    // A raw statement added at file level rather than inside a function, here without the flag
    // set.
    file->addInstruction(QStringLiteral("static const char kv_golden_tag[] = \"golden\";"), false, none);
    // The unique_ptr hands the file and everything added to it to the caller.
    return file;
}

} // namespace codegentest
