/*
 * Loads and validates device models from XML. KvDeviceModel::load reads the file under a size cap
 * and hands it to a KvDeviceModelReader, which walks the DeviceModel root's children, appending
 * templates, locations, banks, regions, routes and diagrams to the model and indexing them by id
 * as they arrive. Once reading succeeds, check() verifies that ids are unique and that cross
 * references resolve. The first failure recorded on the XML input becomes the returned error. The
 * file also holds per-parameter value checks, lookups on the finished model, the region-fit check,
 * and helpers that read Region elements and give regions default location ids.
 */
#include "backend/kvdevicemodel.h"

#include "backend/kvtextcheck.h"
#include "backend/kvxmlinput.h"
#include "toolkit/core/kvinputfile.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

namespace velden::config_hw::server {

using velden::config_toolkit::KvResultOrError;
using velden::config_toolkit::makeErrorInfo;

namespace {

// Numbers of the back end's ParamType.
constexpr int32_t kTypeBoolean = 0;
constexpr int32_t kTypeRange = 1;
constexpr int32_t kTypeChoice = 2;
constexpr int32_t kTypeString = 7;
constexpr int32_t kTypeDoc = 8;

// A device model describes one part: far below a data file of the device database.
constexpr qint64 kMaxModelBytes = 4 * 1024 * 1024;

// Names match exactly and case-sensitively. An unknown name yields nullopt, so readParam can
// report the offending text.
std::optional<KvParamKind> kindFromName(const std::string &name)
{
    if (name == "BOOLEAN")
        return KvParamKind::Boolean;
    if (name == "RANGE")
        return KvParamKind::Range;
    if (name == "CHOICE")
        return KvParamKind::Choice;
    if (name == "STRING")
        return KvParamKind::String;
    if (name == "DOC")
        return KvParamKind::Doc;
    return std::nullopt;
}

std::string inQuotes(const std::string &text)
{
    return "'" + text + "'";
}

// Returns a pointer into the vector, so it is only valid until the vector next grows. readLocation
// uses the parent pointer before it appends the new location.
template <typename T>
const T *indexed(const std::vector<T> &items, const std::unordered_map<std::string, std::size_t> &index,
                 const std::string &id)
{
    const auto it = index.find(id);
    return it == index.end() ? nullptr : &items[it->second];
}

// Appends the item and indexes it by its id (the first of repeated ids keeps the entry).
template <typename T>
void append(std::vector<T> &items, std::unordered_map<std::string, std::size_t> &index, const std::string &id, T item)
{
    // emplace leaves an existing key untouched, so a repeated id stays indexed to its first item
    // while the later item is still stored. check() is what turns such duplicates into errors.
    index.emplace(id, items.size());
    items.push_back(std::move(item));
}

} // namespace

int32_t KvParamDef::rpcType() const
{
    switch (kind) {
    case KvParamKind::Boolean:
        return kTypeBoolean;
    case KvParamKind::Range:
        return kTypeRange;
    case KvParamKind::Choice:
        return kTypeChoice;
    case KvParamKind::String:
        return kTypeString;
    case KvParamKind::Doc:
        return kTypeDoc;
    }
    // Reached only for a value outside the enum, since every declared kind returns inside the
    // switch.
    return kTypeString;
}

std::string KvParamDef::checkValue(const std::string &value) const
{
    // The text rules of checkText come first for every kind, so even free strings and booleans
    // must pass them.
    if (const std::string bad = checkText(value); !bad.empty())
        return bad;
    switch (kind) {
    case KvParamKind::Boolean:
        if (value == "true" || value == "false")
            return {};
        return inQuotes(value) + " is not true or false";
    case KvParamKind::Range: {
        // Empty means "not set": allowed, and reported as a notice when required.
        if (value.empty())
            return {};
        const QString text = QString::fromStdString(value);
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v) || text.trimmed() != text)
            return inQuotes(value) + " is not a number";
        if (v < minimum || v > maximum)
            return inQuotes(value) + " is outside " + QString::number(minimum).toStdString() + " to "
                   + QString::number(maximum).toStdString();
        if (increment > 0) {
            // Steps are counted from the minimum. With minimum 1 and increment 0.5, the value 2.5
            // gives 3 steps and passes, while 2.2 gives 2.4 steps and is refused.
            const double steps = (v - minimum) / increment;
            // The tolerance grows with the step count, so values far from the minimum are not
            // refused for float rounding alone.
            if (std::fabs(steps - std::round(steps)) > 1e-9 * std::max(1.0, std::fabs(steps)))
                return inQuotes(value) + " is not a multiple of " + QString::number(increment).toStdString();
        }
        return {};
    }
    case KvParamKind::Choice:
        // As with ranges, empty means unset. Otherwise the value must equal a choice id; a display
        // name does not match.
        if (value.empty() || findChoice(value))
            return {};
        return inQuotes(value) + " is not one of the choices";
    case KvParamKind::String:
        return {};
    case KvParamKind::Doc:
        // Only the declared default is accepted, so the check that check() runs on a documentation
        // parameter's own default always passes.
        if (value == defaultValue)
            return {};
        return "a documentation parameter cannot be set";
    }
    return "unknown parameter kind";
}

const KvChoiceDef *KvParamDef::findChoice(const std::string &choiceId) const
{
    for (const KvChoiceDef &c : choices) {
        if (c.id == choiceId)
            return &c;
    }
    return nullptr;
}

const KvParamDef *KvTemplateDef::findParam(const std::string &paramId) const
{
    for (const KvParamDef &p : params) {
        if (p.id == paramId)
            return &p;
    }
    return nullptr;
}

std::string KvTemplateDef::name() const
{
    // "uart-2.0" gives "uart" and "a-b-1" gives "a-b"; an id without a dash is returned whole.
    const auto dash = id.rfind('-');
    return dash == std::string::npos ? id : id.substr(0, dash);
}

std::string KvLocationDef::defaultName() const
{
    // Type "UART" with idx 2 gives "UART_2"; without idx it gives "UART".
    return idx ? type + "_" + std::to_string(*idx) : type;
}

bool KvLocationDef::offers(const std::string &templateId) const
{
    return std::find(templates.begin(), templates.end(), templateId) != templates.end();
}

const KvLocationDef *KvDeviceModel::findLocation(const std::string &id) const
{
    return indexed(m_locations, m_locationIndex, id);
}

const KvTemplateDef *KvDeviceModel::findTemplate(const std::string &id) const
{
    return indexed(m_templates, m_templateIndex, id);
}

const KvRouteDef *KvDeviceModel::findRoute(const std::string &id) const
{
    return indexed(m_routes, m_routeIndex, id);
}

bool KvDiagramDef::covers(const std::string &resource) const
{
    return std::find(resources.begin(), resources.end(), resource) != resources.end();
}

const KvDiagramDef *KvDeviceModel::findDiagram(const std::string &resource, const std::string &type) const
{
    const KvDiagramDef *anyResource = nullptr;
    const KvDiagramDef *first = nullptr;
    // Only diagrams of the requested type are considered. An exact resource match returns at once;
    // the two fallbacks are noted during the same pass.
    for (const KvDiagramDef &d : m_diagrams) {
        if (d.type != type)
            continue;
        if (d.covers(resource))
            return &d;
        if (!first)
            first = &d;
        if (!anyResource && d.resources.empty())
            anyResource = &d;
    }
    // Example: diagram A of type t lists r1 and diagram B of type t lists nothing. Asking for r2
    // gives B, asking for "" gives A, and if B were absent r2 would give null.
    return resource.empty() ? first : anyResource;
}

std::string KvDeviceModel::checkRegions(const std::vector<KvRegion> &regions) const
{
    // Regions are checked in list order and the first problem is returned. These sets carry state
    // from earlier regions: guids other than the user-defined one, location ids, and (core, name)
    // pairs must be unique.
    std::set<std::string> guids;
    std::set<std::string> locations;
    std::set<std::pair<std::string, std::string>> namesPerCore;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const KvRegion &r = regions[i];
        const std::string what = "region " + inQuotes(r.name);
        for (const std::string *text : {&r.guid, &r.name, &r.memoryId}) {
            if (const std::string bad = checkText(*text); !bad.empty())
                return what + ": " + bad;
        }
        for (const std::optional<std::string> *text : {&r.description, &r.protection, &r.locationId}) {
            if (*text) {
                if (const std::string bad = checkText(**text); !bad.empty())
                    return what + ": " + bad;
            }
        }
        // Regions the user adds all carry the guid USER_DEFINED; the others are unique.
        if (r.guid.empty() || (r.guid != kUserDefinedRegionGuid && !guids.insert(r.guid).second))
            return what + " needs a unique guid";
        if (r.locationId && !locations.insert(*r.locationId).second)
            return what + " has the location " + inQuotes(*r.locationId) + " of another region";
        if (r.name.empty())
            return "a region needs a name";
        if (r.size <= 0)
            return what + " must have a size above 0";
        const auto bank = std::find_if(m_banks.begin(), m_banks.end(),
                                       [&](const KvMemoryBank &b) { return b.id == r.memoryId; });
        if (bank == m_banks.end())
            return what + " names the unknown memory " + inQuotes(r.memoryId);
        // A region's address is its offset from the start of its memory.
        if (r.address < 0 || r.size > bank->size || r.address > bank->size - r.size)
            return what + " does not fit into memory " + inQuotes(r.memoryId);
        if (r.cores.empty())
            return what + " needs at least one core";
        for (const std::string &core : r.cores) {
            if (std::find(m_cores.begin(), m_cores.end(), core) == m_cores.end())
                return what + " names the unknown core " + inQuotes(core);
            // Names need only be unique per core, so two regions named "data" on different cores
            // pass.
            if (!namesPerCore.insert({core, r.name}).second)
                return "the region name " + inQuotes(r.name) + " is used twice on core " + inQuotes(core);
        }
        // Each region is compared with all earlier ones, so the cost grows with the square of the
        // count.
        for (std::size_t j = 0; j < i; ++j) {
            const KvRegion &o = regions[j];
            // Ranges are half-open: [0,256) and [256,512) in the same memory touch without
            // overlapping. Regions in different memories are never compared.
            if (o.memoryId == r.memoryId && r.address < o.address + o.size && o.address < r.address + r.size)
                return what + " overlaps region " + inQuotes(o.name);
        }
    }
    return {};
}

// Reads one model document and checks that its parts refer to each other correctly.
class KvDeviceModelReader
{
public:
    // The two folders are used only to resolve diagram files. When either is empty, any diagram
    // file reference fails.
    KvDeviceModelReader(const QByteArray &xml, const QString &source, const QString &baseFolder,
                        const QString &libraryFolder)
        : m_in(xml, source)
        , m_baseFolder(baseFolder)
        , m_libraryFolder(libraryFolder)
    {
    }

    // m_model is a raw pointer into the shared model, and the readX helpers append through it
    // while read runs. If the root is not a DeviceModel, the child loop is skipped. check() runs
    // only after a clean read, so a reading error is the one reported.
    KvResultOrError<KvDeviceModel::Ptr> read()
    {
        auto model = std::make_shared<KvDeviceModel>();
        m_model = model.get();
        if (m_in.readRoot("DeviceModel")) {
            m_model->m_mpn = m_in.required("mpn");
            // Defaults: category "mcu", and a display name equal to the MPN.
            m_model->m_category = m_in.optional("category", "mcu");
            m_model->m_displayName = m_in.optional("displayName", m_model->m_mpn);
            while (m_in.nextChild()) {
                if (m_in.is("Core")) {
                    m_model->m_cores.push_back(m_in.required("id"));
                    m_in.endLeaf();
                } else if (m_in.is("Template")) {
                    readTemplate();
                } else if (m_in.is("Location")) {
                    readLocation();
                } else if (m_in.is("Memory")) {
                    readMemory();
                } else if (m_in.is("Route")) {
                    readRoute();
                } else if (m_in.is("Diagram")) {
                    readDiagram();
                } else {
                    // Any unknown child element is reported through the input rather than skipped.
                    m_in.unexpected();
                }
            }
        }
        if (!m_in.hasError())
            check();
        if (m_in.hasError())
            return makeErrorInfo(m_in.errorString());
        return KvDeviceModel::Ptr(std::move(model));
    }

private:
    void readTemplate()
    {
        KvTemplateDef t;
        t.id = m_in.required("id");
        t.displayName = m_in.optional("displayName", t.id);
        t.file = m_in.optional("file");
        t.behaviors = m_in.list("behaviors", ' ');
        while (m_in.nextChild()) {
            if (m_in.is("Param"))
                t.params.push_back(readParam());
            else
                m_in.unexpected();
        }
        // The id is copied first because append takes the item by value. Moving t while also
        // passing t.id by reference could let the move empty the id before it is indexed.
        const std::string id = t.id;
        append(m_model->m_templates, m_model->m_templateIndex, id, std::move(t));
    }

    KvParamDef readParam()
    {
        KvParamDef p;
        p.id = m_in.required("id");
        p.displayName = m_in.optional("displayName", p.id);
        p.description = m_in.optional("description");
        p.group = m_in.optional("group", "General");
        const std::string type = m_in.required("type");
        // An unknown type leaves kind at String. The hasError test keeps any earlier error, such
        // as one from reading the type attribute, as the one reported.
        if (const auto kind = kindFromName(type))
            p.kind = *kind;
        else if (!m_in.hasError())
            m_in.fail(QStringLiteral("unknown parameter type \"%1\"").arg(QString::fromStdString(type)));
        p.defaultValue = m_in.optional("default");
        p.suggestedValue = m_in.optional("suggested");
        p.linkText = m_in.optional("linkText");
        p.required = m_in.flag("required", false);
        p.visible = m_in.flag("visible", true);
        // Editable defaults to false only for documentation parameters, so kind must already be
        // set here.
        p.editable = m_in.flag("editable", p.kind != KvParamKind::Doc);
        // Range attributes are read only for Range parameters. min and max are read as required,
        // and a failed read leaves 0. check() later limits decimals to 0 to 10 and requires min <=
        // max and a non-negative increment.
        if (p.kind == KvParamKind::Range) {
            p.minimum = m_in.number("min", true).value_or(0);
            p.maximum = m_in.number("max", true).value_or(0);
            p.increment = m_in.number("increment", false).value_or(0);
            p.decimals = int(m_in.integer("decimals", false).value_or(0));
        }
        while (m_in.nextChild()) {
            if (m_in.is("Choice")) {
                KvChoiceDef c;
                c.id = m_in.required("id");
                c.displayName = m_in.optional("displayName", c.id);
                p.choices.push_back(std::move(c));
                m_in.endLeaf();
            } else {
                m_in.unexpected();
            }
        }
        return p;
    }

    void readLocation()
    {
        KvLocationDef l;
        l.id = m_in.required("id");
        l.displayName = m_in.optional("displayName", l.id);
        l.category = m_in.optional("category");
        l.type = m_in.required("type");
        l.parent = m_in.optional("parent");
        if (const auto idx = m_in.integer("idx", false))
            l.idx = int32_t(*idx);
        if (const auto maxIdx = m_in.integer("maxIdx", false))
            l.maxIdx = int32_t(*maxIdx);
        l.templates = m_in.list("templates", ' ');
        // The parent is looked up while reading, so it must appear earlier in the file; this is
        // what keeps parents ahead of children in locations().
        const KvLocationDef *parent = m_model->findLocation(l.parent);
        // Example: parent path "Peripherals/Serial" and display name "UART0" give
        // "Peripherals/Serial/UART0". Without a parent and with category "Comm", the path is
        // "Comm/UART0".
        l.displayPath = m_in.optional("displayPath", (parent ? parent->displayPath + "/" : l.category + "/")
                                                         + l.displayName);
        while (m_in.nextChild()) {
            if (m_in.is("LockReason")) {
                const auto kind = m_in.integer("kind", true);
                const std::string reason = m_in.text();
                // Reasons of the same kind accumulate in file order under that key. When the kind
                // attribute fails, the reason is dropped and the error stays recorded on the
                // input.
                if (kind)
                    l.lockReasons[int32_t(*kind)].push_back(reason);
            } else {
                m_in.unexpected();
            }
        }
        // Reported only after the children are read and only if nothing failed before, so an
        // earlier message is not replaced.
        if (!l.parent.empty() && !parent && !m_in.hasError())
            m_in.fail(QStringLiteral("location \"%1\" names the parent \"%2\", which is not defined before it")
                          .arg(QString::fromStdString(l.id), QString::fromStdString(l.parent)));
        const std::string id = l.id;
        append(m_model->m_locations, m_model->m_locationIndex, id, std::move(l));
    }

    void readMemory()
    {
        // A second Memory element replaces the location but keeps appending to the same banks and
        // default regions.
        m_model->m_memoryLocation = m_in.required("location");
        while (m_in.nextChild()) {
            if (m_in.is("Bank")) {
                KvMemoryBank b;
                b.id = m_in.required("id");
                b.size = m_in.integer("size", true).value_or(0);
                m_model->m_banks.push_back(std::move(b));
                m_in.endLeaf();
            } else if (m_in.is("Region")) {
                m_model->m_defaultRegions.push_back(readRegionElement(m_in, 127));
            } else {
                m_in.unexpected();
            }
        }
    }

    void readRoute()
    {
        KvRouteDef r;
        r.id = m_in.required("id");
        r.displayName = m_in.optional("displayName", r.id);
        r.location = m_in.required("location");
        // Route lists are split on ";", unlike the space-separated template and behavior lists.
        r.terminals = m_in.list("terminals", ';');
        r.resources.switches = m_in.list("switches", ';');
        r.resources.wires = m_in.list("wires", ';');
        r.reservedReason = m_in.optional("reservedReason");
        const std::string id = r.id;
        append(m_model->m_routes, m_model->m_routeIndex, id, std::move(r));
        m_in.endLeaf();
    }

    void readDiagram()
    {
        KvDiagramDef d;
        d.type = m_in.required("type");
        d.resources = m_in.list("resources", ' ');
        d.jsonShapes = m_in.optional("jsonShapes", "{}");
        d.jsonMotifs = m_in.optional("jsonMotifs", "[]");
        const std::string shapesFile = m_in.optional("shapesFile");
        const std::string stylesFile = m_in.optional("stylesFile");
        d.enabledStyle = m_in.optional("enabledStyle");
        d.disabledStyle = m_in.optional("disabledStyle");
        d.lockedStyle = m_in.optional("lockedStyle");
        d.closedStyle = m_in.optional("closedStyle");
        d.openStyle = m_in.optional("openStyle");
        // A file, when named, replaces the inline JSON. If the file fails, its error is recorded
        // and the field is left empty.
        if (!shapesFile.empty())
            d.jsonShapes = readDiagramFile(shapesFile);
        if (!stylesFile.empty())
            d.jsonMotifs = readDiagramFile(stylesFile);
        while (m_in.nextChild()) {
            if (m_in.is("Text")) {
                const std::string shape = m_in.required("shape");
                // A repeated shape id keeps the last text or tooltip.
                d.textMap[shape] = m_in.text();
            } else if (m_in.is("Tooltip")) {
                const std::string shape = m_in.required("shape");
                d.tooltipMap[shape] = m_in.text();
            } else if (m_in.is("Shape")) {
                KvDiagramShapeDef shape;
                shape.id = m_in.required("id");
                shape.locations = m_in.list("locations", ' ');
                shape.route = m_in.optional("route");
                shape.routing = m_in.flag("routing", false);
                d.shapes.push_back(std::move(shape));
                m_in.endLeaf();
            } else {
                m_in.unexpected();
            }
        }
        m_model->m_diagrams.push_back(std::move(d));
    }

    // A diagram file beside the model; it must lie inside the library folder.
    std::string readDiagramFile(const std::string &name)
    {
        const QString fileName = QString::fromStdString(name);
        // Only relative names are accepted, and only when both folders are known.
        if (m_baseFolder.isEmpty() || m_libraryFolder.isEmpty() || QDir::isAbsolutePath(fileName)) {
            m_in.fail(QStringLiteral("the diagram file \"%1\" is not inside the library folder").arg(fileName));
            return {};
        }
        // The byte cap of kMaxDiagramBytes is passed to the file reader.
        velden::config_toolkit::KvInputFile file(QDir(m_baseFolder).filePath(fileName),
                                                 KvDeviceModel::kMaxDiagramBytes);
        if (!file.isOpen()) {
            m_in.fail(file.errorString());
            return {};
        }
        const QString library = QFileInfo(m_libraryFolder).canonicalFilePath();
        // The opened file's real path must begin with the canonical library folder plus "/", so
        // "..", or links leading outside, are refused. A sibling folder sharing the prefix also
        // fails: with library "/a/lib", "/a/lib2/x" does not match.
        if (library.isEmpty() || !file.realPath().startsWith(library + QLatin1Char('/'))) {
            m_in.fail(QStringLiteral("the diagram file \"%1\" is not inside the library folder").arg(fileName));
            return {};
        }
        const KvResultOrError<QByteArray> bytes = file.readAll();
        if (!bytes) {
            m_in.fail(bytes.error().message());
            return {};
        }
        return bytes.value().toStdString();
    }

    void check()
    {
        // Each rule returns at its first failure, so exactly one message is reported.
        auto fail = [this](const std::string &message) { m_in.fail(QString::fromStdString(message)); };
        if (!isPartNumber(m_model->m_mpn))
            return fail("the MPN " + inQuotes(m_model->m_mpn) + " is not a valid part number");
        std::set<std::string> ids;
        for (const KvTemplateDef &t : m_model->m_templates) {
            // A template id needs at least one dash for name() to split it, and must be unique
            // across the model.
            if (t.id.find('-') == std::string::npos || !ids.insert(t.id).second)
                return fail("template ids must be unique and of the form name-version: " + inQuotes(t.id));
            std::set<std::string> paramIds;
            for (const KvParamDef &p : t.params) {
                const std::string what = "parameter " + inQuotes(t.id + "/" + p.id);
                if (!isIdentifier(p.id) || !paramIds.insert(p.id).second)
                    return fail(what + " needs a unique identifier as id");
                if (p.kind == KvParamKind::Choice && p.choices.empty())
                    return fail(what + " has no choices");
                if (p.kind == KvParamKind::Range
                    && (p.minimum > p.maximum || p.increment < 0 || p.decimals < 0 || p.decimals > 10))
                    return fail(what + " has a bad range");
                // Every default is checked, so an empty default passes only for Range, Choice and
                // String. A Boolean default must be "true" or "false".
                if (const std::string bad = p.checkValue(p.defaultValue); !bad.empty())
                    return fail(what + ": default " + bad);
                if (!p.suggestedValue.empty()) {
                    if (const std::string bad = p.checkValue(p.suggestedValue); !bad.empty())
                        return fail(what + ": suggested value " + bad);
                }
            }
        }
        // The same set is reused for each id namespace, so a template and a location may share an
        // id.
        ids.clear();
        for (const KvLocationDef &l : m_model->m_locations) {
            if (l.id.empty() || !ids.insert(l.id).second)
                return fail("location ids must be unique: " + inQuotes(l.id));
            for (const std::string &t : l.templates) {
                if (!m_model->findTemplate(t))
                    return fail("location " + inQuotes(l.id) + " offers the unknown template " + inQuotes(t));
            }
        }
        if (!m_model->m_memoryLocation.empty()) {
            if (!m_model->findLocation(m_model->m_memoryLocation))
                return fail("the memory location " + inQuotes(m_model->m_memoryLocation) + " is not defined");
            if (const std::string bad = m_model->checkRegions(m_model->m_defaultRegions); !bad.empty())
                return fail("default regions: " + bad);
            // Location ids are assigned after checkRegions, so the uniqueness check sees only the
            // ids written in the file.
            assignRegionLocations(m_model->m_memoryLocation, m_model->m_defaultRegions);
        }
        ids.clear();
        for (const KvRouteDef &r : m_model->m_routes) {
            if (r.id.empty() || !ids.insert(r.id).second)
                return fail("route ids must be unique: " + inQuotes(r.id));
            if (!m_model->findLocation(r.location))
                return fail("route " + inQuotes(r.id) + " belongs to the unknown location " + inQuotes(r.location));
        }
    }

    KvXmlInput m_in;
    KvDeviceModel *m_model = nullptr;
    QString m_baseFolder;
    QString m_libraryFolder;
};

KvResultOrError<KvDeviceModel::Ptr> KvDeviceModel::load(const QString &path)
{
    const KvResultOrError<QByteArray> bytes = velden::config_toolkit::readInputFile(path, kMaxModelBytes);
    if (!bytes)
        return bytes.error();
    // For "lib/devicemodels/X.xml", the base folder is "lib/devicemodels" and, after cdUp, the
    // library folder is "lib".
    QDir base = QFileInfo(path).absoluteDir();
    const QString baseFolder = base.absolutePath();
    base.cdUp();
    return parse(bytes.value(), path, baseFolder, base.absolutePath());
}

KvResultOrError<KvDeviceModel::Ptr> KvDeviceModel::parse(const QByteArray &xml, const QString &sourceName,
                                                         const QString &baseFolder, const QString &libraryFolder)
{
    return KvDeviceModelReader(xml, sourceName, baseFolder, libraryFolder).read();
}

void assignRegionLocations(const std::string &memoryLocation, std::vector<KvRegion> &regions)
{
    // Ids already given are collected first, so generated ids skip them.
    std::set<std::string> used;
    for (const KvRegion &r : regions) {
        if (r.locationId)
            used.insert(*r.locationId);
    }
    std::size_t next = 0;
    for (KvRegion &r : regions) {
        if (r.locationId)
            continue;
        std::string id;
        // The counter keeps running across regions. Example: with memory location "mem" and
        // regions holding no id, "mem.region[0]" and no id, the first gets "mem.region[1]" and the
        // third gets "mem.region[2]".
        do
            id = memoryLocation + ".region[" + std::to_string(next++) + "]";
        while (used.count(id) > 0);
        used.insert(id);
        r.locationId = id;
    }
}

KvRegion readRegionElement(KvXmlInput &in, int32_t defaultEditableFields)
{
    KvRegion r;
    r.guid = in.required("guid");
    r.name = in.required("name");
    r.memoryId = in.required("memoryId");
    // address and size are read as required, and a failed read leaves 0 for checkRegions to reject
    // or place. Cores are split on ";".
    r.address = in.integer("address", true).value_or(0);
    r.size = in.integer("size", true).value_or(0);
    r.cores = in.list("cores", ';');
    // A missing editableFields falls back to the caller's default, which differs between models
    // and designs.
    r.editableFields = int32_t(in.integer("editableFields", false).value_or(defaultEditableFields));
    r.requiredCapabilities = int32_t(in.integer("requiredCapabilities", false).value_or(0));
    // These stay nullopt when the attribute is absent, keeping absent apart from empty;
    // assignRegionLocations relies on this for locationId.
    r.description = in.optionalIfPresent("description");
    r.protection = in.optionalIfPresent("protection");
    r.locationId = in.optionalIfPresent("locationId");
    in.endLeaf();
    return r;
}

} // namespace velden::config_hw::server
