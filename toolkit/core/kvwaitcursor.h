#pragma once

namespace velden::config_toolkit {

/// Shows the wait cursor as the application's override cursor for one scope.
class KvWaitCursor
{
public:
    KvWaitCursor();
    ~KvWaitCursor();

    KvWaitCursor(const KvWaitCursor &) = delete;
    KvWaitCursor &operator=(const KvWaitCursor &) = delete;
};

} // namespace velden::config_toolkit
