#include "toolkit/codegen/kvcodewriterregistration.h"

#include "toolkit/codegen/kvgeneratedfilewriter.h"
#include "toolkit/environment/kvcodewriter.h"

namespace velden::config_toolkit::codegen {

void registerCodeWriter()
{
    setCodeWriter([](const QString &directory, const QStringList &lines, const QString &licenseSource,
                     const QString &baseName) {
        return writeGeneratedFile(directory, lines, licenseSource, baseName);
    });
}

} // namespace velden::config_toolkit::codegen
