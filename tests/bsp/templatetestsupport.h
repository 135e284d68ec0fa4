#pragma once

#include "tests/common/qtprinters.h"
#include "toolkit/bsp/querytemplatejson.h"
#include "toolkit/bsp/templatejson.h"

#include <QDir>
#include <QHash>
#include <QString>

#include <functional>

namespace bsptest {

/// A template folder of the fixtures (tests/fixtures/bsp/templates).
QDir templateFolder(const QString &name);

/// The text of the std::runtime_error the call throws; "no exception" when it returns.
QString thrownText(const std::function<void()> &call);

/// A template engine with its loaded members in reach.
template <typename Engine>
class TemplateProbe : public Engine
{
public:
    using Engine::Engine;
    using Engine::componentSets;
    using Engine::defineSets;
    using Engine::dependencySets;
    using Engine::dir;
    using Engine::root;
};

class ConfigTemplate : public TemplateProbe<velden::config_toolkit::TemplateJson>
{
public:
    using TemplateProbe::TemplateProbe;
    using TemplateJson::makefileVarSets;
};

using QueryTemplate = TemplateProbe<tessaly::zel::zelqueryapi::TemplateJson>;

/// The map as "key=value" lines in key order, for readable comparisons.
QString describe(const QHash<QString, QString> &map);

/// A data node as text: a leaf "[files=a,b;deps=c]" with its non-empty lists, a branch
/// "key{value:node,...}" with its children in key order.
QString describeNode(const velden::config_toolkit::TemplateJson::DataNode &node);
QString describeNode(const tessaly::zel::zelqueryapi::TemplateJson::DataNode &node);
/// Option sets as "display(name,name=value*)" joined by "|" ("*" marks the default option).
QString describeSets(const QList<velden::config_toolkit::KvTemplateOptionSet> &sets);
/// Every loaded member of the template as one text.
QString describeTemplate(const ConfigTemplate &loaded);
QString describeTemplate(const QueryTemplate &loaded);

/// Writes the document as "props.json" and the other files into a new folder below the
/// parent, loads it and returns describeTemplate of it, or the message the load threw.
template <typename Template>
QString loadDescribed(const QString &parent, const QByteArray &document,
                      const QHash<QString, QByteArray> &files = {});

} // namespace bsptest
