// The component test of the hardware-resource page and the routing panel's switch test over
// arbitrary diagram JSON: neither may throw; the first must ask about resources only until one
// has templates, the second finds switches only in a diagram that is an object.

#include "fuzz/kvfuzzrecord.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/zelroutinglocationinfowidget.h"

#include <QByteArray>
#include <QJsonDocument>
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
    if (velden::base_configurator::diagramJsonHasSwitches(json))
        kvfuzz::check(QJsonDocument::fromJson(json).isObject());
    return 0;
}
