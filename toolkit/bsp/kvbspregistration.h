#pragma once

namespace velden::config_toolkit {

/// Registers the package model as the environment's maker, so that a design opened inside a
/// "TARGET_" folder takes the package's MPN list.
void registerBspDataModelMaker();

} // namespace velden::config_toolkit
