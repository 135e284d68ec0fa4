// A package's "bsp.mk" is the user's file: the reader sees arbitrary bytes. It must never crash,
// every assignment it records must index its own line, and writing back the unedited lines of
// a file that ends with a line break must give the very same bytes. The model reads and writes
// the file through these functions; the file itself is left out to keep the run fast.
#include "toolkit/bsp/kvbspmakefiletext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const KvMakefileText text = splitMakefileBytes(input);
    if (text.lines.size() != text.lineEnds.size())
        std::abort();

    QMap<QString, QList<MakefileAssignment>> variables;
    int depth = 0;
    scanMakefileAssignments(text.lines, 0, variables, depth);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        for (const MakefileAssignment &assignment : it.value()) {
            if (assignment.line < 0 || assignment.line >= text.lines.size()
                || !text.lines.at(assignment.line).startsWith(it.key()) || assignment.values.isEmpty())
                std::abort();
        }
    }

    const QByteArray written = joinMakefileLines(text);
    if (input.endsWith('\n') && written != input)
        std::abort();
    // Written bytes are a fixed point: read and written again, they stay the same.
    if (joinMakefileLines(splitMakefileBytes(written)) != written)
        std::abort();
    return 0;
}
