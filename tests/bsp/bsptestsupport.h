#pragma once

#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "query/api/queryapierrorlist.h"
#include "toolkit/bsp/bspdatamodel.h"
#include "toolkit/bsp/querybspdatamodel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace bsptest {

/// A model with its members in reach and a tools database of the test's choice.
template <typename Model>
class Probe : public Model
{
public:
    using Model::Model;
    using Model::assetRequests;
    using Model::bspDir;
    using Model::bspName;
    using Model::checkIdle;
    using Model::checkLoaded;
    using Model::configuratorFilter;
    using Model::configurators;
    using Model::creatableConfigurators;
    using Model::depsDirName;
    using Model::designDir;
    using Model::deviceSupportLibraries;
    using Model::makefileLineBreak;
    using Model::makefileLines;
    using Model::makefileVariables;
    using Model::runner;

    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> tools;
    /// When set, the manifest database instead of the environment's.
    std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDb> manifests;

protected:
    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDatabase() const override { return tools; }
    std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDb> manifestDatabase() const override
    {
        return manifests ? manifests : Model::manifestDatabase();
    }
};

class ConfigProbe : public Probe<velden::config_toolkit::BSPDataModel>
{
public:
    using Probe::Probe;
    using BSPDataModel::devices;
    using BSPDataModel::nameSets;
    using BSPDataModel::templates;
};

class QueryProbe : public Probe<tessaly::zel::zelqueryapi::BSPDataModel>
{
public:
    using Probe::Probe;
    using BSPDataModel::deviceParameters;
    using BSPDataModel::templateDir;
    using BSPDataModel::templateJson;
};

/// The texts of the list's entries, in order.
QStringList texts(const tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);

/// Writes a package folder "parent/TARGET_<name>" with the makefile (none when null) and
/// "props.json" (none when null); returns its path.
QString writeBsp(const QString &parent, const QString &name, const QByteArray &makefile,
                 const QByteArray &props = QByteArrayLiteral(R"({"core": {"id": "b"}, "opt": {}})"));
/// Copies a package folder of the fixtures (tests/fixtures/bsp) into the parent; returns its path.
QString copyFixtureBsp(const QString &name, const QString &parent);
QByteArray readBytes(const QString &path);

/// What a package or template may hold at a path in place of a plain file.
enum class Stranger
{
    Fifo,      ///< a named pipe, with no writer
    DevZero,   ///< a link to /dev/zero
    Oversized, ///< a sparse file one byte above the bound
};
/// Puts the stranger at the path, its folders made; fails the test when that cannot be done.
void placeStranger(Stranger stranger, const QString &path, qint64 bound);
/// Makes the path a symbolic link to the target; fails the test when that cannot be done.
void makeLink(const QString &target, const QString &path);
/// The names below the folder, its links not followed, sorted: "a,sub/b".
QString listFolder(const QString &folder);

/// The tools database of the fixture configurator programs (tests/fixtures/bsp/tools).
std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> fixtureTools();
/// The folder of the fixture tools.
QString fixtureToolsFolder();
/// The tools database of the tool folders below the folder.
std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> scanTools(const QString &folder);

/// The model's assignments as one text: "NAME@line[c]op|value|value" joined by ";"
/// (c marks an assignment inside a conditional).
template <typename Model>
QString describeAssignments(const Probe<Model> &model)
{
    QStringList parts;
    for (auto it = model.makefileVariables.cbegin(); it != model.makefileVariables.cend(); ++it) {
        for (const auto &assignment : it.value()) {
            parts.append(it.key() + QLatin1Char('@') + QString::number(assignment.line)
                         + (assignment.inConditional ? QStringLiteral("c") : QString()) + assignment.op
                         + QLatin1Char('|') + assignment.values.join(QLatin1Char('|')));
        }
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace bsptest
