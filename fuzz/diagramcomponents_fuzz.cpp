// The component test of the hardware-resource page over arbitrary diagram JSON: it must
// never throw, and must ask about resources only until one has templates.

#include "fuzz/kvfuzzrecord.h"
#include "panels/kvhwresourceswidget.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    int asked = 0;
    bool answeredTrue = false;
    const bool configurable =
        velden::base_configurator::hasConfigurableDiagramComponent(json, [&](const QString &resource) {
            kvfuzz::check(!answeredTrue);
            ++asked;
            answeredTrue = resource.startsWith(QLatin1Char('P'));
            return answeredTrue;
        });
    kvfuzz::check(configurable == answeredTrue);
    kvfuzz::check(asked > 0 || !configurable);
    return 0;
}
