#pragma once

#include "toolkit/bsp/kvtemplatereading.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {
class Program;
}

namespace velden::config_toolkit {

/// One assignment line of "bsp.mk" as the makefile reader recognised it.
struct MakefileAssignment
{
    int line = 0;               ///< index of the line in the model's makefile lines
    bool inConditional = false; ///< the line lay inside an open ifeq/ifneq/ifdef/ifndef block
    QString op;                 ///< the operator exactly as matched, blanks it took included
    QList<QString> values;      ///< the text after the operator split at runs of whitespace
};

/// One configurator of a package: its design file, program and argument macro values.
class BSPConfiguratorInfo
{
public:
    BSPConfiguratorInfo(const QString &extension, const QString &designFile,
                        std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program,
                        const QMap<QString, QString> &macroValues)
        : extension(extension), designFile(designFile), program(std::move(program)), macroValues(macroValues)
    {
    }

    const QString extension;
    const QString designFile;
    const std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program;
    const QMap<QString, QString> macroValues;
};

/// Configurator entries by short name; equal only when they share the very records.
using BSPConfiguratorMap = QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>;

/// One device (MPN) of the device data a caller supplies.
struct BspDeviceInfo
{
    QHash<QString, QString> parameters;
    QString templateId;
    QString auxText;
    QList<QString> setKeys;
    QString alternativeTemplateId;
    QString alternativeSetKey;
};

/// The key of a cached template instantiation.
struct TemplateKey
{
    QString mpn;
    QString templateId;
    QString version;

    friend bool operator==(const TemplateKey &a, const TemplateKey &b)
    {
        return a.mpn == b.mpn && a.templateId == b.templateId && a.version == b.version;
    }
};

/// One option set of a template offered as a question, with the answer given to it.
struct BspQuestion : KvTemplateOptionSet
{
    QString answer; ///< the chosen option's name; empty for none
};

/// Destination relative to the package folder to the source template file.
using BspFileMap = QHash<QString, QString>;

inline size_t qHash(const TemplateKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.mpn, key.templateId, key.version);
}

} // namespace velden::config_toolkit

namespace tessaly::zel::zelqueryapi {
using velden::config_toolkit::BSPConfiguratorInfo;
using velden::config_toolkit::BspQuestion;
using velden::config_toolkit::MakefileAssignment;
} // namespace tessaly::zel::zelqueryapi
