#pragma once

#include "toolkit/expressions/kvexprast.h"
#include "toolkit/expressions/kvexprlocation.h"

#include <memory>
#include <string>

namespace velden::config_toolkit::expressions {

class KvExprTypeMgr;

/// The token numbers of the grammar (the parser checks that its own numbers agree).
enum class KvExprTokenKind {
    EndOfInput = 0,
    ParserError = 1,
    InvalidToken = 2,
    Plus = 3,
    Minus = 4,
    Star = 5,
    Slash = 6,
    Percent = 7,
    Question = 8,
    Colon = 9,
    Amp = 10,
    Pipe = 11,
    Caret = 12,
    Tilde = 13,
    AndAnd = 14,
    OrOr = 15,
    Bang = 16,
    Less = 17,
    Greater = 18,
    LessEqual = 19,
    GreaterEqual = 20,
    EqualEqual = 21,
    NotEqual = 22,
    TextLess = 23,
    TextGreater = 24,
    TextLessEqual = 25,
    TextGreaterEqual = 26,
    TextEqual = 27,
    TextNotEqual = 28,
    PlusPlus = 29,
    MinusMinus = 30,
    ShiftLeft = 31,
    ShiftRight = 32,
    LeftParen = 33,
    RightParen = 34,
    Comma = 35,
    Cast = 36,
    True = 37,
    False = 38,
    Integer = 39,
    Float = 40,
    Ident = 41,
    ExtIdent = 42,
    QuotedString = 43,
    Error = 44,
    Dot = 45,
    NumIncPre = 46,
    NumDecPre = 47,
    Unary = 48,
};

/// One scanned token. The six valued kinds carry their text (a string literal's bytes
/// after escapes, a lexical error's message); the others an empty text.
struct KvExprToken
{
    KvExprTokenKind kind = KvExprTokenKind::EndOfInput;
    std::string text;
    KvExprLocation location;
};

/// What the scanner and the parser share during one parse.
struct KvExprParseState
{
    explicit KvExprParseState(const KvExprTypeMgr *typeMgr) : typeMgr(typeMgr) {}

    KvExprLocation location;
    /// The bytes of the string literal being scanned.
    std::string stringBuffer;
    /// The parse result.
    KvExprAstPtr root;
    const KvExprTypeMgr *typeMgr;

    // Literals typed with typeMgr; token texts are Latin-1. A number its type cannot
    // convert gives a literal holding the error value.
    KvExprAstPtr makeBoolLiteral(bool value) const;
    /// uint64 with a u or U suffix, else int64.
    KvExprAstPtr makeIntegerLiteral(const std::string &text) const;
    KvExprAstPtr makeFloatLiteral(const std::string &text) const;
    KvExprAstPtr makeStringLiteral(const std::string &text) const;
};

} // namespace velden::config_toolkit::expressions
