/*
 * Writes a token range as compact text. The file name is printed only when present, and the end
 * appears only in the parts that differ from the begin.
 */
#include "toolkit/expressions/kvexprlocation.h"

#include <ostream>

namespace velden::config_toolkit::expressions {

std::ostream &operator<<(std::ostream &out, const KvExprLocation &location)
{
    const KvExprPosition &begin = location.begin;
    const KvExprPosition &end = location.end;
    if (begin.filename)
        out << *begin.filename << ':';
    out << begin.line << '.' << begin.column;
    // end is one past the token, so its last character sits at end.column - 1. For example, begin
    // 3.5 and end 3.9 print "3.5-8", while begin 3.5 and end 3.6 print "3.5".
    const int lastColumn = end.column > 0 ? end.column - 1 : 0;
    if (end.filename && (!begin.filename || *begin.filename != *end.filename))
        out << '-' << *end.filename << ':' << end.line << '.' << lastColumn;
    else if (begin.line < end.line)
        out << '-' << end.line << '.' << lastColumn;
    else if (begin.column < lastColumn)
        out << '-' << lastColumn;
    return out;
}

} // namespace velden::config_toolkit::expressions
