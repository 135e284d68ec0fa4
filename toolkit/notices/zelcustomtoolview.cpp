/*
 * Converts the back end's custom-tool info (path and argument list) to Qt strings and compares
 * tools by value. The type is registered as a Qt metatype so it can be carried in a QVariant.
 */
#include "toolkit/notices/zelcustomtoolview.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

namespace {

// Runs as a namespace-scope initializer, before any code in this library needs the type in a
// QVariant.
[[maybe_unused]] const int registeredCustomToolType = qRegisterMetaType<ZelCustomToolView>();

} // namespace

ZelCustomToolView::ZelCustomToolView(const velden::config_hw::rpcapi::ParamCustomInfo &info)
    : m_path(QString::fromStdString(info.path))
{
    m_cmdArgs.reserve(qsizetype(info.cmdArgs.size()));
    for (const std::string &arg : info.cmdArgs)
        m_cmdArgs.append(QString::fromStdString(arg));
}

ZelCustomToolView::ZelCustomToolView(const QString &path, const QStringList &cmdArgs)
    : m_path(path)
    , m_cmdArgs(cmdArgs)
{
}

bool ZelCustomToolView::operator==(const ZelCustomToolView &other) const
{
    return m_path == other.m_path && m_cmdArgs == other.m_cmdArgs;
}

} // namespace velden::config_toolkit
