#pragma once

#include <QString>

#include <memory>

class QIcon;
class QTextEdit;
class QWidget;

namespace tessaly::zel::zelqueryapi {
class IToolDb;
}

namespace tessaly::zel::shared_toolkit {

/// Sets a suite tool's identity: version (-1 for an absent part), US English locale, name,
/// display name with the short version, window icon unless null, and the menu font. Throws
/// std::runtime_error "Invalid version", before changing anything, for an invalid version.
void initApplication(const QString &name, int major, int minor, int patch, int build, const QIcon &icon);

/// The About box: name, version, rights for the years since startingYear, the maker's site
/// and, when given, the log file as a link.
void showAboutBox(QWidget *parent, const QString &startingYear, const QString &logFiles);

/// The location of the tool's first "help" document whose location names the tool; empty
/// when there is none.
QString findToolHelpLocation(const QString &toolName, std::shared_ptr<zelqueryapi::IToolDb> toolDb);

/// Replaces the last line of the pane with a bar of '#' and the percentage.
void showProgressLine(QTextEdit *edit, int percent);

/// The body of the About box (rich text), for the box and its tests.
QString aboutBoxText(const QString &startingYear, const QString &logFiles);

} // namespace tessaly::zel::shared_toolkit
