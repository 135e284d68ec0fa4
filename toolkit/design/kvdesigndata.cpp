/*
 * Builds a new-design request: the dialog result and path go to the base, and the device MPN list
 * is kept.
 */
#include "toolkit/design/kvdesigndata.h"

#include <utility>

namespace velden::config_toolkit {

KvDesignData::KvDesignData(int dialogResult, QString path, QStringList mpnList)
    : KvOpenNewFileData(dialogResult, std::move(path))
    , mpnList(std::move(mpnList))
{
}

KvDesignData::~KvDesignData() = default;

} // namespace velden::config_toolkit
