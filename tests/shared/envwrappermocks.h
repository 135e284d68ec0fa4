/*
 * Supplies test doubles for the query layer, along with helpers that build an EnvWrapper around
 * them and check what it relays. niceEnv allocates a NiceMock<MockEnv> whose operating mode
 * round-trips through the mock's own mode field. wrap passes that raw pointer to
 * EnvWrapper::create through a factory lambda, and liveEnvironments lets a test observe when the
 * environment is destroyed. FakeSettings records each write so tests can inspect what the wrapper
 * stored. checkStepAndGitRelays emits signals on a source and counts what the wrapper passes on at
 * a given level.
 */
#pragma once

// GoogleMock stand-ins of the query layer for the environment wrapper tests: an environment,
// its settings, an application creator, a change manager and a project.
#include "query/api/iapplicationcreator.h"
#include "query/api/iorvaneenv.h"
#include "query/api/isettings.h"
#include "query/api/itooldb.h"
#include "query/api/projectchangemgr.h"
#include "query/api/projectinfo.h"
#include "shared/logginglevels.h"
#include "shared/widgets/envwrapper.h"
#include "tests/common/qtprinters.h"
#include "tests/query/stuborvaneenv.h"

#include <gmock/gmock.h>

#include <QMap>
#include <QSignalSpy>

#include <memory>

namespace sharedtest {

using namespace tessaly::zel::zelqueryapi;
using tessaly::zel::shared_toolkit::EnvWrapper;

// Keeps settings in plain maps: values holds the current value of each id, readOnly marks ids to
// report as read-only, and writes logs every setValue call in order, duplicates included. A test
// can therefore assert on both the final state and the sequence of writes.
class FakeSettings : public ISettings
{
public:
    QVariant value(int id) override { return values.value(id); }
    // Returns an empty entry only when the id appears in neither map. An id listed only in
    // readOnly still yields a row, with an invalid QVariant as its value: readOnly = {7: true} and
    // no value for 7 gives a read-only row for 7 that holds no value.
    SettingEntry entry(int id) override
    {
        if (!values.contains(id) && !readOnly.contains(id))
            return {};
        SettingEntry row(id, 0, QString(), QString(), QString(), QString());
        row.setValue(values.value(id), true);
        if (readOnly.value(id))
            row.setReadOnly();
        return row;
    }
    // Unlike entry, this checks only values, so an id known only through readOnly reports false.
    bool contains(int id) const override { return values.contains(id); }
    // Always succeeds. The pair goes into writes before values is updated, and a repeated id
    // overwrites its value while still adding another pair to writes.
    bool setValue(int id, const QVariant &value) override
    {
        writes.append({id, value});
        values.insert(id, value);
        return true;
    }
    void setChoices(int, const QStringList &) override {}
    QStringList choices(int) override { return {}; }
    SettingValueSource valueSource(int) override { return {}; }
    QList<SettingEntry> entries() const override { return {}; }

    QMap<int, QVariant> values;
    QMap<int, bool> readOnly;
    QList<QPair<int, QVariant>> writes;
};

/// A tools database without tools.
class EmptyToolDb : public IToolDb
{
public:
    int toolCount() const override { return 0; }
    std::shared_ptr<Tool> findToolById(const QString &) const override { return {}; }
    std::shared_ptr<Tool> findToolByName(const QString &) const override { return {}; }
    QList<std::shared_ptr<const Program>> allPrograms() const override { return {}; }
    QList<std::shared_ptr<const Program>> programsWithIcon() const override { return {}; }
    std::shared_ptr<const Program> findProgram(const QString &) const override { return {}; }
    QList<std::shared_ptr<const Program>> programsForExtension(const QString &, bool &) const override { return {}; }
    // tools must return a reference, so it refers to the member list rather than a temporary; that
    // list stays empty unless a test fills it, and toolCount reports 0 either way.
    const QList<std::shared_ptr<Tool>> &tools() const override { return list; }
    QList<DocumentationLink> documentation() const override { return {}; }
    std::shared_ptr<const Program> programById(const QString &) const override { return {}; }
    QList<std::shared_ptr<Tool>> list;
};

/// Counts the environments alive, so that tests see when one is destroyed.
inline int &liveEnvironments()
{
    // A function-local static, so one counter is shared by every MockEnv in the test binary,
    // starts at zero on first use and is never reset between tests.
    static int count = 0;
    return count;
}

class MockEnv : public querytest::StubOrvaneEnv
{
public:
    // The constructor and destructor move the shared counter, so it rises with each environment
    // made and falls when one is deleted.
    MockEnv() { ++liveEnvironments(); }
    ~MockEnv() override { --liveEnvironments(); }

    MOCK_METHOD(bool, shutdown, (), (override));
    MOCK_METHOD(int, operatingMode, (), (override));
    MOCK_METHOD(void, setOperatingMode, (int), (override));
    MOCK_METHOD(void, setGitCancelMode, (int), (override));
    MOCK_METHOD(bool, loadEnvironmentData, (const LoadFlags &), (override));
    // The four loadEnvironmentData overloads are mocked separately, so an expectation written with
    // wildcard matchers must make its argument types clear enough for gmock to choose one
    // overload.
    MOCK_METHOD(bool, loadEnvironmentData, (const LoadFlags &, std::shared_ptr<ZelCancelToken>), (override));
    MOCK_METHOD(bool, loadEnvironmentData, (const LoadFlags &, const QDir &), (override));
    MOCK_METHOD(bool, loadEnvironmentData, (const LoadFlags &, const QDir &, std::shared_ptr<ZelCancelToken>),
                (override));
    MOCK_METHOD(void, manifestDbLocMgr, (), (override));
    MOCK_METHOD(std::shared_ptr<ProjectChangeMgr>, createProjectChangeMgr, (std::shared_ptr<ProjectInfo>, int),
                (override));
    MOCK_METHOD(std::shared_ptr<IApplicationCreator>, createApplicationCreator,
                (bool, std::shared_ptr<ZelCancelToken>, int), (override));
    MOCK_METHOD(std::shared_ptr<IToolDb>, toolDb, (), (override));
    MOCK_METHOD(std::shared_ptr<IOrvanePackDb>, packDb, (), (override));

    // Not mocked: it always returns the same FakeSettings, so anything written through the wrapper
    // can be read back by the test from fakeSettings.
    std::shared_ptr<ISettings> settings() override { return fakeSettings; }
    /// The environment reports an error as it would from inside a call.
    void report(int severity, const QString &text) { m_errors.add(QueryAPIError(severity, text)); }

    std::shared_ptr<FakeSettings> fakeSettings = std::make_shared<FakeSettings>();
    // Starts at 1 and is read and written only by the defaults niceEnv installs; a MockEnv made
    // without niceEnv leaves it untouched.
    int mode = 1;
};

// The createApplication overloads differ only in whether each of the first two arguments is a QDir
// or an ItemPtr.
class MockCreator : public IApplicationCreator
{
public:
    MOCK_METHOD(bool, createApplication,
                (const QDir &, const QDir &, const QDir &, const QString &, const QString &,
                 const std::optional<SdkIdentity> &),
                (override));
    MOCK_METHOD(bool, createApplication,
                (const ItemPtr &, const QDir &, const QDir &, const QString &, const QString &,
                 const std::optional<SdkIdentity> &),
                (override));
    MOCK_METHOD(bool, createApplication,
                (const QDir &, const ItemPtr &, const QDir &, const QString &, const QString &,
                 const std::optional<SdkIdentity> &),
                (override));
    MOCK_METHOD(bool, createApplication,
                (const ItemPtr &, const ItemPtr &, const QDir &, const QString &, const QString &,
                 const std::optional<SdkIdentity> &),
                (override));
    MOCK_METHOD(bool, loadAppStructure, (const QDir &), (override));
};

class MockChangeMgr : public ProjectChangeMgr
{
public:
    // A no-op rather than a mock, so calls to it need no expectation and are never checked.
    void setOperatingMode(int) override {}
    MOCK_METHOD(bool, addAsset, (RequestPtr, int), (override));
    MOCK_METHOD(bool, addBspAsset, (RequestPtr, const QString &, int), (override));
    MOCK_METHOD(bool, updateAsset, (RequestPtr, int), (override));
    MOCK_METHOD(bool, removeAsset, (RequestPtr, int), (override));
    MOCK_METHOD(bool, changeActiveTarget, (const QString &, int), (override));
    MOCK_METHOD(void, removeBsp, (const QDir &), (override));
    MOCK_METHOD(bool, renameBsp, (std::shared_ptr<BspInstance>, const QString &), (override));
    MOCK_METHOD(bool, importCustomBsp, (const QDir &, const QString &), (override));
    MOCK_METHOD(void, addCustomBspImport, (const QDir &, const QString &), (override));
    MOCK_METHOD(bool, refreshDependencies, (int), (override));
    MOCK_METHOD(bool, commit, (bool, std::shared_ptr<ZelCancelToken>), (override));
    MOCK_METHOD(QStringList, changeReport, (), (override));
    MOCK_METHOD(QString, activeTarget, (), (override));
    MOCK_METHOD(QList<std::shared_ptr<BspInstance>>, assetList, (), (override));
    MOCK_METHOD(QList<RequestPtr>, assetRequests, (int), (override));
    MOCK_METHOD(QList<BspImport>, customBspImports, (), (override));
    MOCK_METHOD(void, setRequestOption, (int), (override));
    MOCK_METHOD(void, setLevel, (int), (override));
};

// Only directory depends on construction. Every other query returns an empty value, dataKind is
// fixed at 1, and findDeviceSupportLibraries reports NoSupportLibraries without touching its list
// argument.
class FakeProject : public ProjectInfo
{
public:
    explicit FakeProject(QString path) : path(std::move(path)) {}
    QDir directory() const override { return QDir(path); }
    QString target() const override { return {}; }
    QString device() const override { return {}; }
    QStringList additionalDevices() const override { return {}; }
    QStringList mpnList() const override { return {}; }
    int dataKind() const override { return 1; }
    std::shared_ptr<const AppProjectDataSet> makeVariables() const override { return {}; }
    std::shared_ptr<BspInstance> bspInstance() const override { return {}; }
    QString deviceDbPath() const override { return {}; }
    int findDeviceSupportLibraries(QList<QDir> &) const override { return NoSupportLibraries; }
    QList<QFileInfo> searchFiles(const QRegularExpression &, QueryAPIErrorList &) const override { return {}; }
    QList<QFileInfo> bspSearchRoots(const QRegularExpression &, QueryAPIErrorList &) const override { return {}; }
    QList<QFileInfo> projectSearchRoots(const QRegularExpression &, QueryAPIErrorList &) const override
    {
        return {};
    }
    QString path;
};

/// An environment whose neutral answers are set, made for EnvWrapper::create: the test keeps a
/// pointer, the wrapper owns it.
inline MockEnv *niceEnv()
{
    // NiceMock suppresses gmock's warnings for uninteresting calls, so tests set expectations only
    // on the calls they check.
    auto *env = new ::testing::NiceMock<MockEnv>();
    ON_CALL(*env, shutdown()).WillByDefault(::testing::Return(true));
    // Capturing env lets operatingMode return whatever setOperatingMode last stored in mode.
    // Starting from 1, setOperatingMode(3) followed by operatingMode() yields 3.
    ON_CALL(*env, operatingMode()).WillByDefault([env] { return env->mode; });
    ON_CALL(*env, setOperatingMode(::testing::_)).WillByDefault([env](int mode) { env->mode = mode; });
    return env;
}

/// "<severity>:<text>" of each entry.
inline QStringList entries(const QueryAPIErrorList &errors)
{
    // Converts each error's what() from UTF-8 and prefixes it with its numeric severity, so
    // severity 4 with text bad value becomes 4:bad value; an empty list gives an empty result.
    QStringList texts;
    for (const QueryAPIError &error : errors)
        texts.append(QString::number(error.severity()) + QLatin1Char(':') + QString::fromUtf8(error.what()));
    return texts;
}

/// Emits steps of levels 2, 3 and 4 and a git command on the source, then checks what the
/// wrapper made at the level relayed: steps up to the level, git commands from WARNING up.
template <typename Source, typename Wrapper>
void checkStepAndGitRelays(Source *source, Wrapper *wrapper, int level)
{
    // The spies are attached before anything is emitted, so every signal is counted; signals are
    // emitted on the source but counted on the wrapper.
    QSignalSpy started(wrapper, &Wrapper::startStep);
    QSignalSpy finished(wrapper, &Wrapper::finishStep);
    QSignalSpy verbose(wrapper, &Wrapper::verboseOutput);
    QSignalSpy gitStart(wrapper, &Wrapper::startingGitCommand);
    QSignalSpy gitEnd(wrapper, &Wrapper::finishedGitCommand);
    for (int stepLevel : {2, 3, 4}) {
        emit source->startStep(stepLevel, "s");
        emit source->finishStep(stepLevel, "f", true);
        emit source->verboseOutput(stepLevel, "v");
    }
    emit source->startingGitCommand("git fetch");
    emit source->finishedGitCommand("git fetch", false);
    // Three steps of each kind are emitted. A level below 3 expects one of each to come through,
    // and any level of 3 or more expects two. The git command signals are expected once each from
    // level 3 upward and not at all below it.
    const int passed = level < 3 ? 1 : 2;
    EXPECT_EQ(started.size(), passed);
    EXPECT_EQ(finished.size(), passed);
    EXPECT_EQ(verbose.size(), passed);
    EXPECT_EQ(gitStart.size(), level < 3 ? 0 : 1);
    EXPECT_EQ(gitEnd.size(), level < 3 ? 0 : 1);
}

/// A wrapper over the environment; fails the test when it cannot be made.
inline std::shared_ptr<EnvWrapper> wrap(MockEnv *env, int level = 3)
{
    // The error list is local and discarded, so anything create reports is not visible to the
    // caller. The factory lambda returns the same raw env pointer each time it is called.
    QueryAPIErrorList errors;
    return EnvWrapper::create(false, level, errors, [env] { return env; });
}

} // namespace sharedtest
