/*
 * Tests how KvDcDeviceWithVirtualData, made by withVirtualData from lists of resource definitions,
 * builds its IP connectivity map and resource category table on top of a device's views.
 * FakeDefinition answers as configured and writes each call into a log the fixture owns, so a test
 * can compare the exact sequence of validate, find and create calls against the runs it gave. The
 * fixture's part studio view names a connectivity folder holding "sar" version 2 and a "Pins"
 * profile. Lookups then show which map or table a copy uses and which caches it takes from the
 * device it was made from.
 */
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"

#include "tests/devicedb/kvdcdevicetestsupport.h"
#include "toolkit/devicedb/viewstudio/ikvresourcedefinition.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;
using kvdevicedbtest::DeviceViews;
using kvdevicedbtest::LogCapture;

namespace {

/// A resource definition that answers as configured and writes every call to a shared log.
struct FakeDefinition : IKvResourceDefinition
{
    // The log is not owned; it belongs to the fixture and must outlive the definition.
    FakeDefinition(QStringList *log, QString id, bool physical) : log(log), id(std::move(id)), physical(physical) {}

    bool isPhysical() const override { return physical; }
    // Returns the configured segment, which the category test uses as this definition's path name.
    QString name(const KvIpConnectivityMap *) const override
    {
        log->append(id + QStringLiteral(".name"));
        return segment;
    }
    // Logs the parent's display name, or nothing without a parent, keeps the source map seen, and
    // fails with the configured message if one is set.
    KvErrorInfo validate(const KvIpConnectivityMap &source, const std::shared_ptr<KvIpConnectivity> &parent) const override
    {
        log->append(id + QStringLiteral(".validate(") + (parent ? parent->displayName : QString()) + ')');
        // mutable because validate is const; it lets a test check which map was passed as the
        // source.
        sourceSeen = &source;
        return failure.isEmpty() ? KvErrorInfo::success() : makeErrorInfo(failure);
    }
    // Returns the preset record, null unless a test sets found, and that decides whether the run
    // goes on to create.
    std::shared_ptr<KvIpConnectivity> findIpConnectivity(KvIpConnectivityMap &target,
                                                         const std::shared_ptr<KvIpConnectivity> &parent) override
    {
        log->append(id + QStringLiteral(".find(") + (parent ? parent->displayName : QString()) + ')');
        targetSeen = &target;
        return found;
    }
    std::shared_ptr<KvIpConnectivity> createIpConnectivity(KvIpConnectivityMap &target,
                                                           const std::shared_ptr<KvIpConnectivity> &,
                                                           const std::vector<QString> &displayNames,
                                                           const std::vector<QString> &displayPaths) override
    {
        // Logs the names joined by '/' and then the paths after ';', e.g. "f.create(E;p_E)" for
        // names {"E"} and paths {"p_E"}.
        log->append(id + QStringLiteral(".create(") + QStringList(displayNames.begin(), displayNames.end()).join('/')
                    + ';' + QStringList(displayPaths.begin(), displayPaths.end()).join('/') + ')');
        // The new record has the id as sas name and version 1, so a created "f" is found as ("f",
        // 1). Its display name is the id in upper case, "F", which then appears as the parent of
        // the next element.
        auto record = std::make_shared<KvIpConnectivity>();
        record->sasName = id;
        record->sasVersion = 1;
        record->displayName = id.toUpper();
        record->displayPath = QStringLiteral("p_") + id;
        target.insert(record);
        return record;
    }
    bool addResourceCategories(const QStringList &pathNames, KvHwResourceCategoryTable &table) const override
    {
        KvHwResourceCategory category;
        category.displayName = pathNames.join('.');
        // Path names {"uart", "fifo"} give a category "uart.fifo" that matches "uart.fifo.*".
        table.addCategory(category, resourcePattern(pathNames.join('.') + QStringLiteral(".*")));
        return true;
    }

    QStringList *log;
    QString id;
    bool physical;
    QString segment;
    QString failure;
    std::shared_ptr<KvIpConnectivity> found;
    mutable const KvIpConnectivityMap *sourceSeen = nullptr;
    KvIpConnectivityMap *targetSeen = nullptr;
};

// The display path is "p_" plus the name, so record("E") gives "p_E".
std::shared_ptr<KvIpConnectivity> record(const char *name)
{
    auto r = std::make_shared<KvIpConnectivity>();
    r->displayName = QString::fromLatin1(name);
    r->displayPath = QStringLiteral("p_") + r->displayName;
    return r;
}

QByteArray ipFile(const char *name, int version)
{
    // Builds an ArchIP file in the version 5 connectivity namespace, with sas name and version
    // taken from the arguments; the lookup by name and version uses these.
    return "<?xml version=\"1.0\"?>\n<ArchIP xmlns=\"" + ipConnectivityNamespace(5).toUtf8() + "\" type=\"" + name
        + "\" display_name=\"" + QByteArray(name).toUpper() + "\" sas_name=\"" + name + "\" sas_version=\""
        + QByteArray::number(version) + "\"/>\n";
}

/// A device whose part view names an IP connectivity folder holding "sar" version 2.
class VirtualData : public testing::Test
{
protected:
    void SetUp() override
    {
        // The connectivity folder sits inside the part studio folder, named by location="ipconn";
        // the "Pins" profile covers resources that match "pin.*".
        views.write("fam/part/studio/ipconn/sar.xml", ipFile("sar", 2));
        views.partStudio(R"(<Connectivity location="ipconn"/><Profiles><Profile displayName="Pins" fileName="pins" resources="pin.*"/></Profiles>)");
    }

    std::shared_ptr<FakeDefinition> definition(const char *id, bool physical)
    {
        // Every fake writes to the fixture's one log, so the order of calls across definitions is
        // kept.
        return std::make_shared<FakeDefinition>(&log, QString::fromLatin1(id), physical);
    }

    DeviceViews views;
    QStringList log;
};

} // namespace

TEST_F(VirtualData, EmptyVirtualDataSharesTheViewsMap)
{
    const KvDcDevice &device = views.device();
    const auto &plain = device.getIpConnectivity();
    ASSERT_TRUE(plain.isSuccess());
    std::unique_ptr<KvDcDeviceWithVirtualData> copy = device.withVirtualData({});
    const auto &answer = copy->getIpConnectivity();
    ASSERT_TRUE(answer.isSuccess());
    // With no virtual data, the copy answers with the very map of the device it was made from.
    EXPECT_EQ(answer.value(), plain.value());
    EXPECT_TRUE(copy->getIpConnectivity(QStringLiteral("sar"), 2).isSuccess());

    struct Case
    {
        const char *name;
        int version;
        const char *message;
    };
    // Lookup needs the exact name and version: a wrong version, a negative one, the name in
    // another case or an unknown name all fail with the same message form.
    const Case cases[] = {
        {"sar", 3, "IP Connectivity with name 'sar', version '3' not found."},
        {"sar", -3, "IP Connectivity with name 'sar', version '-3' not found."},
        {"SAR", 2, "IP Connectivity with name 'SAR', version '2' not found."},
        {"adc", 2, "IP Connectivity with name 'adc', version '2' not found."},
    };
    for (const Case &c : cases) {
        const auto missing = copy->getIpConnectivity(QString::fromLatin1(c.name), c.version);
        EXPECT_EQ(missing.error().code(), -1);
        EXPECT_EQ(missing.error().message(), QString::fromLatin1(c.message));
        EXPECT_FALSE(missing.hasValue());
    }
}

TEST_F(VirtualData, ChainedRunValidationAndCreatedRecords)
{
    const KvDcDevice &device = views.device();

    // 1: a physical run whose second element finds nothing ends the resource.
    auto a = definition("a", true);
    a->found = record("A");
    // b, physical but not first, is only asked to find with A as its parent; it finds nothing, and
    // c is never called.
    auto b = definition("b", true);
    auto c = definition("c", false);
    // 2: the first element fails validation: warned, nothing applied.
    auto d = definition("d", false);
    // d's failure becomes a warning, and c after it is never called.
    d->failure = QStringLiteral("d collides");
    // 3: a physical element, then a virtual one that is created from the names so far,
    // then one whose validation stops the rest.
    auto e = definition("e", true);
    e->found = record("E");
    // f is validated and sought with E as its parent, finds nothing, and is created from the names
    // and paths so far, E and p_E. Its record F is then the parent g is validated with, and g's
    // failure leaves h uncalled.
    auto f = definition("f", false);
    auto g = definition("g", false);
    g->failure = QStringLiteral("g collides");
    auto h = definition("h", false);
    // 4: not physical first: validated twice, then created.
    auto i = definition("i", false);

    // Collects the warnings logged while the copy builds its map.
    LogCapture capture;
    std::unique_ptr<KvDcDeviceWithVirtualData> copy =
        device.withVirtualData({{a, b, c}, {d, c}, {e, f, g, h}, {i}});
    // Asked after the copy was made, so the copy computes its own answer.
    const KvIpConnectivityMap *viewMap = device.getIpConnectivity().value();
    const auto &answer = copy->getIpConnectivity();
    ASSERT_TRUE(answer.isSuccess());
    EXPECT_NE(answer.value(), viewMap);
    // A second call returns the same object, so the copy's answer is built once and kept.
    EXPECT_EQ(&copy->getIpConnectivity(), &answer);
    // validate receives the device's map as its source, while find works on the copy's own map as
    // its target.
    EXPECT_EQ(a->sourceSeen, viewMap);
    EXPECT_EQ(e->targetSeen, answer.value());

    EXPECT_EQ(log, (QStringList{"a.validate()", "a.find()", "b.find(A)",
                                "d.validate()",
                                "e.validate()", "e.find()", "f.validate(E)", "f.find(E)", "f.create(E;p_E)",
                                "g.validate(F)",
                                "i.validate()", "i.validate()", "i.find()", "i.create(;)"}));
    // Each failed validation is logged as a warning with its message quoted, and building goes on
    // with the next run.
    EXPECT_EQ(capture.localWarnings(), (QStringList{"\"d collides\"", "\"g collides\""}));
    // The created records are in the device's copy only.
    EXPECT_TRUE(copy->getIpConnectivity(QStringLiteral("f"), 1).isSuccess());
    EXPECT_TRUE(copy->getIpConnectivity(QStringLiteral("sar"), 2).isSuccess());
    // The device's own map gains nothing: f with version 1 is absent from it.
    EXPECT_EQ(viewMap->find(QStringLiteral("f"), 1), nullptr);

    // A copy of a device whose answer is its own map shares that map.
    const KvIpConnectivityMap *own = answer.value();
    // A copy with no virtual data made from this copy shares its map, and that map stays usable
    // after the first copy is destroyed.
    std::unique_ptr<KvDcDeviceWithVirtualData> second = copy->withVirtualData({});
    copy.reset();
    ASSERT_TRUE(second->getIpConnectivity().isSuccess());
    EXPECT_EQ(second->getIpConnectivity().value(), own);
    EXPECT_NE(second->getIpConnectivity(QStringLiteral("f"), 1).value(), nullptr);
}

TEST_F(VirtualData, ASecondReadOfTheConnectivityThatFailsIsTheAnswer)
{
    const KvDcDevice &device = views.device();
    // The copy is made before the device has read its connectivity.
    std::unique_ptr<KvDcDeviceWithVirtualData> copy = device.withVirtualData({{definition("a", false)}});
    // The view's read succeeds; the folder is gone before the device's own read.
    const auto &first = device.getIpConnectivity();
    ASSERT_TRUE(first.isSuccess());
    const QString folder = views.path("fam/part/studio/ipconn");
    // Removing the folder makes the copy's own read of the connectivity fail.
    ASSERT_TRUE(QDir(folder).removeRecursively());

    const auto &answer = copy->getIpConnectivity();
    EXPECT_EQ(answer.error().code(), -1);
    // The copy does not use the map the device already holds: it reads the folder again, and that
    // failure, naming the folder's path, is its answer. The error is kept, since the same object
    // comes back on the next call.
    EXPECT_EQ(answer.error().message(), QStringLiteral("Cannot read the IP connectivity of '%1' again.").arg(folder));
    EXPECT_FALSE(answer.hasValue());
    EXPECT_EQ(&copy->getIpConnectivity(), &answer);
    // When the read fails, no definition is called.
    EXPECT_TRUE(log.isEmpty()) << "nothing applied";
    // The view keeps its first map.
    EXPECT_NE(device.getIpConnectivity().value()->find(QStringLiteral("sar"), 2), nullptr);
}

TEST_F(VirtualData, CategoryTableExtendedOnce)
{
    const KvDcDevice &device = views.device();
    auto a = definition("a", true);
    a->segment = QStringLiteral("uart");
    a->found = record("A");
    auto b = definition("b", false);
    b->segment = QStringLiteral("fifo");
    auto stop = definition("stop", false);
    auto after = definition("after", false);
    after->segment = QStringLiteral("never");
    std::unique_ptr<KvDcDeviceWithVirtualData> copy = device.withVirtualData({{a, b}, {stop, after}});
    // The table gets one entry for each name along a run: "uart" from a, and "uart.fifo" from a
    // then b. stop has no segment set and after is never asked its name, so that run adds nothing.
    KvHwResourceCategoryTable &table = copy->getHwResourceCategories();
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.entries[1].category.displayName, QStringLiteral("uart"));
    EXPECT_EQ(table.entries[2].category.displayName, QStringLiteral("uart.fifo"));
    EXPECT_EQ(&copy->getHwResourceCategories(), &table);
    // The first matching entry wins: "uart.*" before "uart.fifo.*".
    EXPECT_EQ(getHwResourceCategory(*copy, QStringLiteral("uart.fifo0")).value().displayName, QStringLiteral("uart"));
    // "pin3" falls to the "Pins" profile from the part view.
    EXPECT_EQ(getHwResourceCategory(*copy, QStringLiteral("pin3")).value().displayName, QStringLiteral("Pins"));
    EXPECT_FALSE(log.contains(QStringLiteral("after.name")));

    // The filled table is copied as it stands, and the plain lookup of a copy uses it.
    std::unique_ptr<KvDcDeviceWithVirtualData> again = copy->withVirtualData({});
    // The copy's copy takes the extended table as it stands, with its three entries.
    EXPECT_EQ(again->getHwResourceCategories().entries.size(), 3u);
    EXPECT_EQ(getHwResourceCategory(*again, QStringLiteral("uart7")).value().displayName, QStringLiteral("uart"));
    // Called through a KvDcDevice reference, the lookup still uses the copy's table.
    EXPECT_EQ(getHwResourceCategory(static_cast<const KvDcDevice &>(*again), QStringLiteral("uart7")).value().displayName,
              QStringLiteral("uart"));
    // The device made from has its own caches untouched.
    EXPECT_EQ(getHwResourceCategory(device, QStringLiteral("uart7")).value().displayName, QStringLiteral("Other"));
}

TEST(VirtualDataCaches, CopiedAndFreshCaches)
{
    DeviceViews views;
    views.partStudio(R"(<DeviceCategory value="first"/>)");
    const KvDcDevice &device = views.device();
    // The category is read and cached here, before the file is changed.
    const QString category = device.getDeviceCategory();
    // Answered before the copy: the copy keeps the answer even where the file changed.
    views.partStudio(R"(<DeviceCategory value="second"/>)");
    std::unique_ptr<KvDcDeviceWithVirtualData> copy = device.withVirtualData({});
    // The copy takes the device's cached category, not the rewritten file's "second".
    EXPECT_EQ(copy->getDeviceCategory(), category);
    // withVirtualData({}) keeps an empty list as the copy's virtual data.
    EXPECT_TRUE(copy->getVirtualData().empty());
    // No connectivity named: the shared empty map, the same for every device.
    DeviceViews other;
    other.partStudio("");
    const auto &mine = copy->getIpConnectivity();
    const std::unique_ptr<KvDcDeviceWithVirtualData> otherCopy = other.device().withVirtualData({});
    const auto &theirs = otherCopy->getIpConnectivity();
    ASSERT_TRUE(mine.isSuccess());
    // Copies of two different devices, neither naming a connectivity folder, get the same map
    // pointer, and that map is empty.
    EXPECT_EQ(mine.value(), theirs.value());
    EXPECT_TRUE(mine.value()->map.empty());
}
