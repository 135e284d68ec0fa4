#pragma once

#include "tests/common/qtprinters.h"

#include <QString>

#include <memory>

namespace velden::config_toolkit::codegen {
class KvCodeWriterFile;
}

namespace codegentest {

/// The folder of the golden files ("tests/fixtures/codegen").
QString goldenDir();

/// The small file pair "kvgolden" that uses every element kind; its goldens are in goldenDir().
std::unique_ptr<velden::config_toolkit::codegen::KvCodeWriterFile> makeGoldenFile();

} // namespace codegentest
