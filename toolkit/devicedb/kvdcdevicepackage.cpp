// The pin package of a device and its tables of pad function types and pad types.

#include "toolkit/devicedb/kvdcdevice.h"

#include "toolkit/devicedb/kvdcdeviceviews.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/kvpinpackage.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <limits>

namespace velden::config_toolkit::devicedb {

using viewlodra::KvLodraView;
using viewstudio::KvPadFunctionType;
using viewstudio::KvPadType;
using viewstudio::KvStudioView;

namespace {

/// The package of no pins over an empty package record.
const KvPinPackage &sharedEmptyPackage()
{
    // This static local is built on the first call. It wraps the shared empty KvHwPinPackage
    // record with an empty pad table and is returned when no view decides the package.
    static const KvPinPackage empty(&deviceviews::sharedEmptyRecord<viewlodra::KvHwPinPackage>(),
                                    KvPinPackage::PadTable());
    return empty;
}

KvPadFunctionTypeMap defaultPadFunctionTypes(int iomuxPerPin)
{
    const auto type = [](const char *name, int connections, const char *port, const char *inputPort,
                         const char *outputPort) {
        // The last field repeats the name. The connection count is converted to unsigned int, so
        // the IOMUX row takes whatever getIomuxPerPin returns.
        return KvPadFunctionType{QString::fromLatin1(name), static_cast<unsigned int>(connections),
                                 QString::fromLatin1(port), QString::fromLatin1(inputPort),
                                 QString::fromLatin1(outputPort), QString::fromLatin1(name)};
    };
    KvPadFunctionTypeMap table;
    // Each entry is taken by value so that it can be moved into the table.
    for (KvPadFunctionType entry : {type("IOMUX", iomuxPerPin, "iomux", "iomux_in", "iomux_out"),
                                    type("DSI", 1, "dsi", "", ""), type("ANALOG", 1, "analog", "", ""),
                                    type("AUX", 1, "aux", "", ""),
                                    // HV pads share the aux port.
                                    type("HV", 1, "aux", "", ""), type("LOGICIO", 1, "logicio", "", "")}) {
        const QString name = entry.name;
        // try_emplace keeps the first entry for a name. The names in this list are all distinct.
        table.try_emplace(name, std::move(entry));
    }
    return table;
}

KvPadTypeMap defaultPadTypes()
{
    using Category = KvPadType::PadDisplayCategory;
    // Several values share one category. For example, PWR and GND both map to POWER, and so both
    // get the same order.
    const std::pair<const char *, Category> rows[] = {
        {"PWR", Category::POWER},         {"GND", Category::POWER},         {"DEDICATED", Category::DEDICATED},
        {"UNKNOWN", Category::DEDICATED}, {"SENSEIO", Category::SENSEIO},   {"GPIO", Category::GPIO},
        {"GPIO_HV", Category::GPIO},      {"HSIO", Category::GPIO},         {"OVTIO", Category::GPIO},
        {"SIO", Category::GPIO},          {"AUX", Category::GPIO},          {"GPIO_5V", Category::GPIO},
        {"GPIO_5V_SMC", Category::GPIO},
    };
    KvPadTypeMap table;
    for (const auto &[value, category] : rows) {
        // The defaults order the categories from 1 on.
        const int order = static_cast<int>(category) + 1;
        const QString text = QString::fromLatin1(value);
        // The table stores the category and its order as plain ints. Like the function types, a
        // repeated text would keep its first row.
        table.try_emplace(text, KvPadType{text, static_cast<int>(category), order});
    }
    return table;
}

} // namespace

const KvModulePinPackage *
viewmodule::KvModuleComponent::getModulePinPackage(const viewlodra::KvHwPinPackage *innerPackage,
                                                   const std::map<QString, viewlodra::KvHwPad> &pads) const
{
    // The module package is built once, then cached and shared. While either package pointer is
    // missing, the result is null and nothing is cached, so a later call with both pointers
    // present can still build it.
    if (!modulePinPackage && innerPackage && package)
        modulePinPackage = std::make_shared<KvModulePinPackage>(*innerPackage, pads, package.get());
    return modulePinPackage.get();
}

const KvResultOrError<const KvPinPackage *> &KvDcDevice::getPackage() const
{
    std::optional<KvResultOrError<const KvPinPackage *>> &cache = hardware.package;
    if (cache)
        return *cache;
    if (!lodraView) {
        cache.emplace(missingLodraSupport());
        return *cache;
    }
    // findNamedPackage can leave the cache empty (no Package parameter, or no view decides), store
    // a failure, or store a package.
    findNamedPackage();
    // Only a successful package is open to replacement by the module component's package.
    if (cache && cache->isSuccess() && moduleEntry)
        applyModuleEntryPackage();
    // If no view decides, the answer is success with the shared empty package rather than a
    // failure.
    if (!cache)
        cache.emplace(KvErrorInfo::success(), &sharedEmptyPackage());
    return *cache;
}

void KvDcDevice::findNamedPackage() const
{
    std::optional<KvResultOrError<const KvPinPackage *>> &cache = hardware.package;
    const KvPartParameterMap &parameters = getParameters().parameters;
    // Without a package name there is nothing to look up.
    const std::optional<QString> packageName = partParameterValue(parameters, QStringLiteral("Package"));
    if (!packageName)
        return;
    const std::optional<QString> module = partParameterValue(parameters, QStringLiteral("Module"));
    // A device counts as a module only when its Module part parameter is present and isTrueText
    // accepts its text.
    const bool isModule = module && isTrueText(*module);

    const auto decides = [&cache](const KvDataFileResult<KvPinPackage> &answer) {
        // A view decides when it names the package and either reports an error or has data. A view
        // that names the package but gives a success with no data passes the question on to the
        // next view.
        if (!answer.named || (answer.error.isSuccess() && !answer.data))
            return false;
        if (answer.error.isError())
            cache.emplace(answer.error);
        else
            cache.emplace(KvErrorInfo::success(), answer.data);
        return true;
    };
    // The lodra chain is walked from the device's view through getParentView.
    for (KvLodraView *view = lodraView; view; view = view->getParentView()) {
        if (decides(view->getPackage(isModule, *packageName)))
            return;
    }
    // Only module devices fall back to the studio views' module packages, and those are built
    // against the device's pins.
    if (!isModule)
        return;
    const KvResultOrError<const viewlodra::KvHwPins *> &pins = getPins();
    // When pins cannot be had, the error info of the pins answer becomes the cached package
    // answer.
    if (pins.isError() || !pins.hasValue()) {
        cache.emplace(pins.error());
        return;
    }
    for (KvStudioView *view = studioView; view; view = view->getNext()) {
        if (decides(view->getModulePackage(*packageName, *pins.value())))
            return;
    }
}

void KvDcDevice::applyModuleEntryPackage() const
{
    std::optional<KvResultOrError<const KvPinPackage *>> &cache = hardware.package;
    const KvResultOrError<const viewlodra::KvHwPins *> &pins = getPins();
    if (pins.isError() || !pins.hasValue()) {
        cache.emplace(pins.error());
        return;
    }
    const viewlodra::KvHwPins &pinsData = *pins.value();
    // The cache holds a success here, because getPackage calls this only after isSuccess. The
    // found package's name selects the chip package in the pins data.
    const auto chipPackage = pinsData.packages.find(cache->value()->name());
    // If the pins data has no package of that name, the package already found is kept.
    if (chipPackage == pinsData.packages.end())
        return;
    // A null module package (the component has no package of its own) also leaves the found
    // package in place.
    if (const KvModulePinPackage *modulePackage = moduleEntry->getModulePinPackage(&chipPackage->second, pinsData.pads))
        cache.emplace(KvErrorInfo::success(), modulePackage);
}

const KvPadFunctionTypeMap &KvDcDevice::getPadFunctionTypes() const
{
    // The default table is passed as an argument and so is built before firstStatedSetting can
    // check the cache. This early return avoids building it, and avoids calling getIomuxPerPin, on
    // every later call.
    if (hardware.padFunctionTypes)
        return *hardware.padFunctionTypes;
    // The IOMUX row takes its connection count from the device, for example 32 when no studio view
    // states iomuxPerPin.
    return deviceviews::firstStatedSetting(studioView, hardware.padFunctionTypes, &KvStudioView::getPadFunctionTypes,
                                           defaultPadFunctionTypes(getIomuxPerPin()));
}

const KvPadTypeMap &KvDcDevice::getPadTypes() const
{
    // As with pad function types, this check avoids building the defaults and re-adding MODULE on
    // later calls.
    if (hardware.padTypes)
        return *hardware.padTypes;
    // This call fills the cache, either from the first stating view or from the defaults. Its
    // returned reference is not needed.
    deviceviews::firstStatedSetting(studioView, hardware.padTypes, &KvStudioView::getPadTypes, defaultPadTypes());
    const QString module = QStringLiteral("MODULE");
    (*hardware.padTypes)[module] =
        KvPadType{module, static_cast<int>(KvPadType::PadDisplayCategory::MODULE), std::numeric_limits<int>::max()};
    return *hardware.padTypes;
}

} // namespace velden::config_toolkit::devicedb
