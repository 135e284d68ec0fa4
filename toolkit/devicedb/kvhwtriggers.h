#pragma once

#include "toolkit/devicedb/kvlodradatafile.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewlodra {

enum class KvHwTriggerGroupType { MUX = 0, ONE_TO_ONE = 1, OTHER = 2 };
enum class KvHwTriggerType { EDGE = 0, LEVEL = 1, BOTH = 2 };

/// One trigger input, or one target of a trigger output.
struct KvHwTriggerSignal
{
    /// An input's own number; a target's is that of its output.
    int number = 0;
    QString block;
    int inst = 0;
    QString signal;
    int wire = 0;
    int connectionIndex = -1;
    KvHwTriggerType triggerOn = KvHwTriggerType::EDGE;
    QString define;
};

/// One group of the trigger multiplexer.
struct KvHwTriggerGroup
{
    KvHwTriggerGroupType type = KvHwTriggerGroupType::MUX;
    QString name;
    int number = 0;
    /// The inst of the enclosing Peri element (version 2); 0 in version 1.
    int periInst = 0;
    std::vector<KvHwTriggerSignal> inputs;
    /// One entry per output, holding its targets.
    std::vector<std::vector<KvHwTriggerSignal>> outputs;
};

/// The triggers data file of a lodra view.
struct KvHwTriggers
{
    std::vector<KvHwTriggerGroup> groups;
};

/// The schema of version 1, or of version 2 for any other number.
QString triggersSchemaPath(int version);

/// Loads a triggers data file (plain or packed); the root's namespace picks the
/// layout. Validates it first when asked.
KvResultOrError<std::shared_ptr<KvHwTriggers>> loadTriggers(const QString &path, bool validate);

/// The groups under the "TriggerLayout" root at which the reader stands, in the layout of
/// the root's default namespace; problems are raised on the reader.
std::shared_ptr<KvHwTriggers> readTriggerLayout(QXmlStreamReader &reader);

/// The exact texts of the file; *ok false (and MUX or BOTH) for any other text.
KvHwTriggerGroupType triggerGroupTypeFromString(QStringView text, bool *ok);
KvHwTriggerType triggerTypeFromString(QStringView text, bool *ok);

} // namespace velden::config_toolkit::devicedb::viewlodra
