#pragma once

#include "toolkit/design/kvpersonality.h"
#include "toolkit/notices/kvpersonalitytemplate.h"

#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velden::config_toolkit {

/// What a device modifier has read about one location; a part is valid while its
/// flag bit is set.
struct KvLocationCacheEntry
{
    enum Flag {
        Aliases = 1,
        LockReasons = 2,
        PersonalityTemplates = 4,
        Personality = 8,             ///< fetched without parameters
        PersonalityWithParams = 16,  ///< fetched with parameters
    };

    bool has(Flag flag) const { return (flags & flag) != 0; }

    int flags = 0;
    QStringList aliases;
    std::map<int, QStringList> lockReasons;
    std::vector<KvPersonalityTemplate> personalityTemplates;
    /// Null when the last fetch failed; personalityError then holds why.
    std::unique_ptr<KvPersonality> personality;
    std::string personalityError;
};

} // namespace velden::config_toolkit
