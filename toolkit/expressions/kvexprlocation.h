#pragma once

#include <iosfwd>
#include <string>

namespace velden::config_toolkit::expressions {

/// A point in an expression text; lines and columns start at 1, columns count bytes.
struct KvExprPosition
{
    const std::string *filename = nullptr;
    int line = 1;
    int column = 1;
};

/// The range of a token; end is the position just after it.
struct KvExprLocation
{
    KvExprPosition begin;
    KvExprPosition end;

    /// The next token starts where this one ends.
    void step() { begin = end; }
    /// end moves n columns to the right (never before column 1).
    void columns(int n)
    {
        end.column = end.column + n < 1 ? 1 : end.column + n;
    }
    /// end moves n lines down to the first column.
    void lines(int n)
    {
        if (n == 0)
            return;
        end.line = end.line + n < 1 ? 1 : end.line + n;
        end.column = 1;
    }
};

/// "line.column", then "-line.column" or "-column" of the last character when the range spans more.
std::ostream &operator<<(std::ostream &out, const KvExprLocation &location);

} // namespace velden::config_toolkit::expressions
