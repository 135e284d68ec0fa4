#include "shared/statusconsolebase.h"

#include "shared/logginglevels.h"

namespace tessaly::zel::shared_toolkit {

int consoleSeverity(int severity)
{
    switch (severity) {
    case INFO: return StatusConsoleBase::Normal;
    case WARNING: return StatusConsoleBase::Warning;
    case ERROR:
    case FATAL: return StatusConsoleBase::Error;
    default: return StatusConsoleBase::Auto;
    }
}

} // namespace tessaly::zel::shared_toolkit
