/*
 * Defines the constructor, which passes the parent to QObject, and the default destructor out of
 * line.
 */
#include "toolkit/windows/ikvconfigfilemanager.h"

namespace velden::config_toolkit {

IKvConfigFileManager::IKvConfigFileManager(QObject *parent) : QObject(parent) {}

IKvConfigFileManager::~IKvConfigFileManager() = default;

} // namespace velden::config_toolkit
