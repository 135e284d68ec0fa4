#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;

/// The watched entries of a "watchlist.json" document: the strings of its array "watchlist", in
/// order (other elements skipped). A parse error, a missing member or one that is no array is
/// added to the list, prefixed with the file name, and gives no entries.
QStringList parseWatchlist(const QByteArray &data, const QString &fileName, QueryAPIErrorList &errors);

} // namespace tessaly::zel::zelqueryapi
