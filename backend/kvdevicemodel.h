#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velden::config_hw::server {

/// The parameter kinds a device model may declare; each maps to one back-end ParamType.
enum class KvParamKind { Boolean, Range, Choice, String, Doc };

struct KvChoiceDef
{
    std::string id;
    std::string displayName;
};

/// One parameter of a personality template.
struct KvParamDef
{
    std::string id;
    std::string displayName;
    std::string description;
    std::string group;
    KvParamKind kind = KvParamKind::String;
    std::string defaultValue;
    /// Value a fix-it proposes when a required parameter is empty ("" = the location's default name).
    std::string suggestedValue;
    std::string linkText;
    bool required = false;
    bool visible = true;
    bool editable = true;
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    int decimals = 0;
    std::vector<KvChoiceDef> choices;

    /// The back end's ParamType number of the kind.
    int32_t rpcType() const;
    /// Empty when the value is acceptable for this parameter, otherwise why it is not.
    std::string checkValue(const std::string &value) const;
    const KvChoiceDef *findChoice(const std::string &id) const;
};

/// A personality template: the id has the form name, "-", version ("uart-2.0").
struct KvTemplateDef
{
    std::string id;
    std::string displayName;
    std::string file;
    std::vector<std::string> behaviors;
    std::vector<KvParamDef> params;

    const KvParamDef *findParam(const std::string &id) const;
    /// The text before the last "-" of the id.
    std::string name() const;
};

/// One location (resource) of the device.
struct KvLocationDef
{
    std::string id;
    std::string displayName;
    std::string category;
    std::string displayPath;
    std::string type;
    std::string parent;
    std::optional<int32_t> idx;
    std::optional<int32_t> maxIdx;
    /// Template ids offered at this location, in order.
    std::vector<std::string> templates;
    std::map<int32_t, std::vector<std::string>> lockReasons;

    /// "<type>_<idx>", or the type alone without an index.
    std::string defaultName() const;
    bool offers(const std::string &templateId) const;
};

/// A physical memory of the device (flash, SRAM) that regions are carved from.
struct KvMemoryBank
{
    std::string id;
    int64_t size = 0;
};

struct KvRegion
{
    std::string guid;
    std::string name;
    std::string memoryId;
    int64_t address = 0;
    int64_t size = 0;
    std::vector<std::string> cores;
    int32_t editableFields = 0;
    int32_t requiredCapabilities = 0;
    std::optional<std::string> description;
    std::optional<std::string> protection;
    std::optional<std::string> locationId;
};

/// The guid that every region the user adds carries; any other guid names one region.
inline constexpr const char *kUserDefinedRegionGuid = "USER_DEFINED";

/// Gives each region without a location id the first free "<memory location>.region[N]".
void assignRegionLocations(const std::string &memoryLocation, std::vector<KvRegion> &regions);

class KvXmlInput;

/// Reads a "Region" element (the current one of the input); both the device
/// models and the designs store regions this way.
KvRegion readRegionElement(KvXmlInput &in, int32_t defaultEditableFields);

struct KvRouteResources
{
    std::vector<std::string> switches;
    std::vector<std::string> wires;
};

/// An analog route: the switches and wires it may lock, and the location it belongs to.
struct KvRouteDef
{
    std::string id;
    std::string displayName;
    std::string location;
    std::vector<std::string> terminals;
    KvRouteResources resources;
    /// Why the route is reserved and cannot be changed; empty: it is free.
    std::string reservedReason;

    bool reserved() const { return !reservedReason.empty(); }
};

/// A shape of a diagram whose look or visibility follows the design.
struct KvDiagramShapeDef
{
    std::string id;
    /// The locations the shape stands for: its style follows their state, and it makes its
    /// component selectable.
    std::vector<std::string> locations;
    /// The route whose lock state the shape (a switch) shows.
    std::string route;
    /// Shown only when routing data is asked for.
    bool routing = false;
};

/// A diagram of a kind (type), for the listed resources or, without any, for every resource.
struct KvDiagramDef
{
    std::string type;
    std::vector<std::string> resources;
    std::string jsonShapes = "{}";
    std::string jsonMotifs = "[]";
    std::map<std::string, std::string> textMap;
    std::map<std::string, std::string> tooltipMap;
    std::vector<KvDiagramShapeDef> shapes;
    /// Style ids of location shapes by state, and of route shapes by lock state.
    std::string enabledStyle;
    std::string disabledStyle;
    std::string lockedStyle;
    std::string closedStyle;
    std::string openStyle;

    bool covers(const std::string &resource) const;
};

/// The read-only description of one device (MPN): its locations, templates,
/// memories and routes, read from a small XML file of the device-support library.
class KvDeviceModel
{
public:
    using Ptr = std::shared_ptr<const KvDeviceModel>;

    /// The most bytes of one diagram file.
    static constexpr qint64 kMaxDiagramBytes = 16 * 1024 * 1024;

    /// Reads and checks the model file. Its diagram files are named relative to the model's
    /// folder and must lie inside the library folder, the parent of that folder.
    static velden::config_toolkit::KvResultOrError<Ptr> load(const QString &path);
    /// Parses the model text; sourceName only names it in error messages. Diagram files are
    /// read from baseFolder and must lie inside libraryFolder; with no folders none are read.
    static velden::config_toolkit::KvResultOrError<Ptr> parse(const QByteArray &xml, const QString &sourceName,
                                                              const QString &baseFolder = QString(),
                                                              const QString &libraryFolder = QString());

    const std::string &mpn() const { return m_mpn; }
    const std::string &category() const { return m_category; }
    const std::string &displayName() const { return m_displayName; }

    /// Locations in file order; a parent always comes before its children.
    const std::vector<KvLocationDef> &locations() const { return m_locations; }
    const KvLocationDef *findLocation(const std::string &id) const;
    const std::vector<KvTemplateDef> &templates() const { return m_templates; }
    const KvTemplateDef *findTemplate(const std::string &id) const;

    const std::vector<std::string> &cores() const { return m_cores; }
    const std::vector<KvMemoryBank> &memoryBanks() const { return m_banks; }
    /// The location that stands for the device's memory; empty without memory.
    const std::string &memoryLocation() const { return m_memoryLocation; }
    const std::vector<KvRegion> &defaultRegions() const { return m_defaultRegions; }
    /// Empty when the regions fit this device, otherwise the first reason they do not.
    std::string checkRegions(const std::vector<KvRegion> &regions) const;

    const std::vector<KvRouteDef> &routes() const { return m_routes; }
    const KvRouteDef *findRoute(const std::string &id) const;
    /// The first diagram of the type that lists the resource; else, for an empty resource, the
    /// first of the type, and for another, the first of the type that lists no resources.
    const KvDiagramDef *findDiagram(const std::string &resource, const std::string &type) const;

private:
    friend class KvDeviceModelReader;

    /// Position of each id in its list; the first of repeated ids wins.
    using Index = std::unordered_map<std::string, std::size_t>;

    std::string m_mpn;
    std::string m_category;
    std::string m_displayName;
    std::vector<KvLocationDef> m_locations;
    std::vector<KvTemplateDef> m_templates;
    std::vector<std::string> m_cores;
    std::vector<KvMemoryBank> m_banks;
    std::string m_memoryLocation;
    std::vector<KvRegion> m_defaultRegions;
    std::vector<KvRouteDef> m_routes;
    std::vector<KvDiagramDef> m_diagrams;
    Index m_locationIndex;
    Index m_templateIndex;
    Index m_routeIndex;
};

} // namespace velden::config_hw::server
