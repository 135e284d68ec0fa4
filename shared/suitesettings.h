#pragma once

#include <optional>

namespace tessaly::zel::zelqueryapi {
class IOrvaneEnv;
class QueryAPIError;
}

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::IOrvaneEnv;
using zelqueryapi::QueryAPIError;

/// Information levels of the suite settings (the git output policy).
enum InformationLevel : int {
    InformationLow = 0,
    InformationMedium = 1,
    InformationHigh = 2,
};

/// The suite's information level: "low" 0, "medium" 1, "high" 2 (any case); anything else 1.
int informationLevelText(IOrvaneEnv &env);

/// Writes the information level as "low", "medium" or "high"; other values write "medium".
void setInformationLevel(IOrvaneEnv &env, int level);

/// An INFO notice naming the enabled early access pack, an ERROR when the enabled pack is not
/// installed, or nothing when none is enabled. Lets the packs database's exception pass.
std::optional<QueryAPIError> earlyAccessPackNotice(IOrvaneEnv *env);

/// True when an early access pack is enabled and installed.
bool isEarlyAccessPackActive(IOrvaneEnv *env);

} // namespace tessaly::zel::shared_toolkit
