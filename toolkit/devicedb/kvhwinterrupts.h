#pragma once

#include "toolkit/devicedb/kvdcsignalattributes.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewlodra {

/// One interrupt line: the signal that drives it and its deep-sleep flag.
struct KvHwInterrupt
{
    KvDcSignalAttributes signal;
    bool deepSleep = false;
};

/// The interrupts data file of a lodra view: interrupt number to its line.
struct KvHwInterrupts
{
    std::map<int, KvHwInterrupt> interrupts;
};

/// ":/dtd/kvdatainterrupts_v1.xsd".
const QString &interruptsSchemaPath();

/// Loads an interrupts data file (plain or packed), validating it first when asked.
KvResultOrError<std::shared_ptr<KvHwInterrupts>> loadInterrupts(const QString &path, bool validate);

/// The interrupts under the "InterruptLayout" root at which the reader stands; an
/// unsupported version, bad signal attributes or a repeated number is raised on it.
std::map<int, KvHwInterrupt> readInterruptLayout(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra
