#pragma once

#include <QString>
#include <QUrl>

namespace tessaly::zel::zelqueryapi {

/// The folder of a repository in the local content storage's "git" area: the lower-case hex
/// SHA-1 of the lower-cased parent URL, "/", and the lower-cased repository name ending in
/// ".git". Empty for a URL of another scheme than http, https, git or ssh, for one without a
/// parent or name, and for a name that could leave the area ("\", "..", control characters).
QString localContentRepoPath(const QUrl &url);

/// The folder of a repository's offline mirrors: the URL's text with each of < > : " / \ | ? *
/// replaced by "_". Empty when that text could leave the area ("..", control characters) or
/// is empty.
QString offlineDirectoryName(const QUrl &url);

/// A name that is one plain folder name: not empty, no "/", "\", ".." or control characters.
bool isPlainFolderName(const QString &name);

} // namespace tessaly::zel::zelqueryapi
