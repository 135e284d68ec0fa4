/*
 * Answers the dependency lookup as an empty database does: no keys.
 */
#include "query/api/manifestdb.h"

#include "query/api/manifestitems.h"

namespace tessaly::zel::zelqueryapi {

QList<ItemKey> ManifestDb::dependenciesOf(const ItemKey &) const
{
    return {};
}

} // namespace tessaly::zel::zelqueryapi
