#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QList>
#include <QString>

#include <stdexcept>
#include <vector>

namespace velden::config_toolkit::fitter::fitlib {

/// Raised when a text given to the throwing constructors is no valid location path.
class KvFitChipLocationParseException : public std::runtime_error
{
public:
    explicit KvFitChipLocationParseException(const QString &message);
    KvFitChipLocationParseException(const KvFitChipLocationParseException &other) = default;
};

/// A chip resource path of dotted segments "name[index]", e.g. "a[0].b[1].c[5]".
class KvFitChipLocation
{
public:
    KvFitChipLocation() = default;
    /// Parses the text; throws KvFitChipLocationParseException when it is no valid path.
    explicit KvFitChipLocation(const QString &text);
    KvFitChipLocation(QString text, QList<QString> names, QList<int> indices);
    KvFitChipLocation(const QString &name, int index);
    KvFitChipLocation(const QString &name, int index, const KvFitChipLocation &parent);

    static KvResultOrError<KvFitChipLocation> parse(const QString &text);
    /// Parses each distinct text once per process (GUI thread only); throws like the constructor.
    static KvFitChipLocation parseCached(const QString &text);

    const QString &locationText() const { return m_locationText; }
    const QList<QString> &segmentNames() const { return m_segmentNames; }
    const QList<int> &segmentIndices() const { return m_segmentIndices; }
    int segmentCount() const { return int(m_segmentNames.size()); }

    /// The name of a segment; an empty string for a position out of range.
    const QString &segmentName(int position) const;
    /// The index of a segment; 0 for a position out of range.
    int segmentIndex(int position) const;
    /// The location without its last segment.
    KvFitChipLocation parent() const;

    /// Segment-wise order: names case-sensitively, then indices numerically; a proper prefix first.
    friend bool operator<(const KvFitChipLocation &a, const KvFitChipLocation &b);

private:
    QString m_locationText;
    QList<QString> m_segmentNames;
    QList<int> m_segmentIndices;
};

/// name + "[" + index + "]".
QString indexedName(const QString &name, int index);

/// Expands a comma list whose parts may be bit ranges "name[high:low]" into single indexed names.
std::vector<QString> expandLocationRanges(const QString &text);

} // namespace velden::config_toolkit::fitter::fitlib
