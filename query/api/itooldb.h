#pragma once

#include "query/api/documentationlink.h"

#include <QList>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Program;
class Tool;

/// The tools database of the query environment. Walk order: tools in list order, inside each
/// tool its programs in order; texts compare exactly (case matters).
class IToolDb
{
public:
    virtual ~IToolDb() = default;

    virtual int toolCount() const = 0;
    /// The first tool whose id equals the text; empty when none.
    virtual std::shared_ptr<Tool> findToolById(const QString &id) const = 0;
    /// The first tool whose name equals the text exactly (case-sensitive); empty when none.
    virtual std::shared_ptr<Tool> findToolByName(const QString &name) const = 0;
    virtual QList<std::shared_ptr<const Program>> allPrograms() const = 0;
    virtual QList<std::shared_ptr<const Program>> programsWithIcon() const = 0;
    /// The first program whose short name equals the text; empty when none.
    virtual std::shared_ptr<const Program> findProgram(const QString &shortName) const = 0;
    /// Programs with an icon naming the extension (one leading "." ignored): first those that
    /// give it priority (isPriority tells whether there were any), then the others.
    virtual QList<std::shared_ptr<const Program>> programsForExtension(const QString &extension,
                                                                       bool &isPriority) const = 0;
    virtual const QList<std::shared_ptr<Tool>> &tools() const = 0;
    /// Every tool's documentation links, one list after the other.
    virtual QList<DocumentationLink> documentation() const = 0;
    /// The first program whose id equals the text; empty when none.
    virtual std::shared_ptr<const Program> programById(const QString &id) const = 0;
};

} // namespace tessaly::zel::zelqueryapi
