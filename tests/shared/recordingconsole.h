#pragma once

#include "shared/statusconsolebase.h"

#include <QList>
#include <QString>

#include <ostream>

namespace kvtest {

/// One text a console writer handed on, with its level and flags.
struct ConsoleEntry
{
    QString text;
    int level;
    unsigned flags;
    bool operator==(const ConsoleEntry &o) const { return text == o.text && level == o.level && flags == o.flags; }
};

inline std::ostream &operator<<(std::ostream &os, const ConsoleEntry &e)
{
    return os << '{' << e.text.toStdString() << ", " << e.level << ", " << e.flags << '}';
}

/// A console that shows nothing and records each entry that addText writes: the text, level
/// and flags it hands to writeMessage in append mode.
class RecordingConsole : public tessaly::zel::shared_toolkit::StatusConsoleBase
{
public:
    void clearConsole() override {}
    void moveCursorToEnd() override {}
    void appendParagraph(const QString &) override {}
    void insertPlain(const QString &) override {}
    void replacePlain(const QString &) override {}
    void applyLevelColor(const int &) override {}
    void writeMessage(const QString &text, int level, unsigned flags, int mode) override
    {
        if (mode == Append)
            entries.append({text, level, flags});
    }

    QList<ConsoleEntry> entries;
};

} // namespace kvtest
