/*
 * Carries a dialog result and target path, moving the path in; the noncopyable base forbids
 * copies.
 */
#include "toolkit/windows/kvopennewfiledata.h"

#include <utility>

namespace velden::config_toolkit {

KvOpenNewFileData::KvOpenNewFileData(int dialogResult, QString path)
    : dialogResult(dialogResult)
    , path(std::move(path))
{
}

KvOpenNewFileData::~KvOpenNewFileData() = default;

} // namespace velden::config_toolkit
