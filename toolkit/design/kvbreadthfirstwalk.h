#pragma once

#include <deque>
#include <vector>

namespace velden::config_toolkit {

/// Visits the locations in order, then their children level by level (a location's children(),
/// in order), until visit answers true. Answers whether it stopped on a visit.
template <typename Location, typename Visit>
bool walkBreadthFirst(const std::vector<Location> &roots, Visit &&visit)
{
    std::deque<const Location *> queue;
    for (const Location &root : roots)
        queue.push_back(&root);
    while (!queue.empty()) {
        const Location *location = queue.front();
        queue.pop_front();
        if (visit(*location))
            return true;
        for (const Location &child : location->children())
            queue.push_back(&child);
    }
    return false;
}

} // namespace velden::config_toolkit
