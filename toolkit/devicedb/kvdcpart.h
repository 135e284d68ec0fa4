#pragma once

#include <QDir>
#include <QString>

#include <boost/core/noncopyable.hpp>

#include <map>
#include <optional>

namespace velden::config_toolkit::devicedb {

/// Orders names with Qt's case-insensitive comparison.
struct KvCaseInsensitiveLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

/// Parameter name to value; names that differ only in case are one key, kept in the
/// form inserted first.
using KvPartParameterMap = std::map<QString, QString, KvCaseInsensitiveLess>;

/// The parameters of a device, a module or a module component.
struct KvPartParameters
{
    KvPartParameterMap parameters;
    /// Exposed key id to the name of the parameter it exposes.
    std::map<QString, QString> exposedParameterKeys;

    /// Enters or replaces the pair.
    void setExposedParameterKey(const QString &id, const QString &parameterName)
    {
        exposedParameterKeys[id] = parameterName;
    }
};

/// The stored value of the name in any letter case; none when absent.
std::optional<QString> partParameterValue(const KvPartParameterMap &parameters, const QString &name);
/// "Next_Best_Alt_Part" unless it is absent or "None" (any case): then empty.
QString partNextBestAlternative(const KvPartParameterMap &parameters);
/// True without "PartAvailability", when it is "Deleted" or "Obsolete", or when a
/// next-best alternative is named.
bool partIsDeprecated(const KvPartParameterMap &parameters);
/// True only for a stated availability other than those above and "Hidden", without
/// a next-best alternative.
bool partIsOffered(const KvPartParameterMap &parameters);

/// One entry of the device catalog: a device, a module or a memory.
class KvDcPart : private boost::noncopyable
{
public:
    virtual ~KvDcPart();
    virtual bool isAvailable() const = 0;
    virtual bool isDeprecated() const = 0;
    /// Empty when there is none.
    virtual QString getNextBestAlternative() const = 0;

    const QString &getId() const { return id; }
    const QDir &getFolder() const { return folder; }

protected:
    KvDcPart(QString partId, QDir partFolder);

private:
    QString id;
    QDir folder;
};

} // namespace velden::config_toolkit::devicedb
