#pragma once

#include <QString>

#include <optional>

namespace tessaly::zel::shared_toolkit {

/// The level (INFO, WARNING or ERROR) of a console line that starts with a level word and a
/// colon, optionally after a "Git#<n>>" job prefix. text, when given, receives the rest of
/// the line after the colon, or the whole line when it is not classified.
std::optional<int> classifyConsoleLine(const QString &line, QString *text = nullptr);

/// classifyConsoleLine, but a WARNING or ERROR word with a colon anywhere in the line also
/// counts; only WARNING or ERROR come back.
std::optional<int> classifyConsoleLineAnywhere(const QString &line, QString *text = nullptr);

bool isErrorLine(const QString &line, QString *text = nullptr);
bool isWarningLine(const QString &line, QString *text = nullptr);
bool isInfoLine(const QString &line, QString *text = nullptr);

/// Removes a trailing " (Git#<n>)" job suffix from the line; number receives n.
bool takeGitJobSuffix(QString &line, int &number);

/// Rewrites every line ending in a job suffix to begin with "Git#<n>>" instead. Runs of
/// CR and LF become single line feeds. True when at least one line changed.
bool moveGitJobSuffixes(QString &text);

/// Plain console text from a short HTML message: list items become dashed lines, block tags
/// line breaks, links "[target]" followed by their text; other tags are dropped.
QString htmlToConsoleText(const QString &html);

/// The text in ANSI bold, underline and bright white.
QString ansiHighlight(const QString &text);

/// Whether the terminal understands ANSI sequences (TERM is xterm or xterm-256color);
/// computed once per process.
bool terminalSupportsAnsi();

} // namespace tessaly::zel::shared_toolkit
