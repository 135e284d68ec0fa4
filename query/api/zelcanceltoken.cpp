/*
 * Keeps a shared cancel flag; exchange lets only the first of racing cancel() calls emit
 * canceled(), on that caller's thread.
 */
#include "query/api/zelcanceltoken.h"

namespace tessaly::zel::zelqueryapi {

ZelCancelToken::ZelCancelToken() = default;

ZelCancelToken::~ZelCancelToken() = default;

void ZelCancelToken::cancel()
{
    if (!m_canceled.exchange(true))
        emit canceled();
}

void ZelCancelToken::registerMetaType()
{
    static const int id = qRegisterMetaType<ZelCancelToken::ptr_t>("ZelCancelToken::ptr_t");
    Q_UNUSED(id);
}

} // namespace tessaly::zel::zelqueryapi
