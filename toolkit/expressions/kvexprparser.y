/* The expression grammar: an LALR(1) parser that builds the syntax tree of one text. */
%require "3.8"
%language "c++"
%skeleton "lalr1.cc"

%define api.namespace {velden::config_toolkit::expressions::parser}
%define api.parser.class {KvExprParser}
%define api.value.type variant
%define api.token.constructor
%define api.token.raw
%define api.token.prefix {TOK_}
%define api.location.type {velden::config_toolkit::expressions::KvExprLocation}
%define parse.error verbose
%define parse.trace
%locations
%expect 0

%param {KvExprParseState &state}

%code requires {
#include "toolkit/expressions/kvexprlocation.h"
#include "toolkit/expressions/kvexprparsestate.h"

#include <string>
#include <vector>

namespace velden::config_toolkit::expressions {

/// A subtree with its nesting depth: a leaf is 0, each node, parenthesis and prefix
/// operator adds one level.
struct KvExprSubtree
{
    KvExprAstPtr node;
    int depth = 0;
};

struct KvExprArguments
{
    std::vector<KvExprAstPtr> nodes;
    int depth = 0;
};

}

using velden::config_toolkit::expressions::KvExprArguments;
using velden::config_toolkit::expressions::KvExprParseState;
using velden::config_toolkit::expressions::KvExprSubtree;
}

%code {
#include "toolkit/expressions/kvexproperators.h"
#include "toolkit/expressions/kvexprscanner.h"

#include <QObject>

#include <algorithm>

namespace velden::config_toolkit::expressions::parser {

namespace {

// Deeper trees are refused, so that evaluating, printing and freeing any parsed tree stays
// well within the stack.
constexpr int kMaxNesting = 256;

KvExprParser::symbol_type yylex(KvExprParseState &state)
{
    KvExprToken token = nextExprToken(state);
    const int kind = int(token.kind);
    switch (token.kind) {
    case KvExprTokenKind::Integer:
    case KvExprTokenKind::Float:
    case KvExprTokenKind::Ident:
    case KvExprTokenKind::ExtIdent:
    case KvExprTokenKind::QuotedString:
    case KvExprTokenKind::Error:
        return KvExprParser::symbol_type(kind, std::move(token.text), token.location);
    default:
        return KvExprParser::symbol_type(kind, token.location);
    }
}

QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::string message(const char *text)
{
    return QObject::tr(text).toStdString();
}

// The subtree of a new node over children of the given depth; a node nested too deeply
// ends the parse.
KvExprSubtree nest(KvExprParser &parser, const KvExprParseState &state, KvExprAstPtr node, int childDepth)
{
    const int depth = childDepth + 1;
    if (depth > kMaxNesting)
        parser.error(state.location,
                     QObject::tr("Expression nested deeper than %1 levels").arg(kMaxNesting).toStdString());
    return {std::move(node), depth};
}

KvExprSubtree binary(KvExprParser &parser, const KvExprParseState &state, int op, KvExprSubtree &left,
                     KvExprSubtree &right)
{
    return nest(parser, state, std::make_unique<KvExprAstBinaryOp>(op, std::move(left.node), std::move(right.node)),
                std::max(left.depth, right.depth));
}

KvExprSubtree unary(KvExprParser &parser, const KvExprParseState &state, int op, KvExprSubtree &operand)
{
    return nest(parser, state, std::make_unique<KvExprAstUnaryOp>(op, std::move(operand.node)), operand.depth);
}

} // namespace

} // namespace velden::config_toolkit::expressions::parser
}


%token END 0 "end of input"
%token PLUS "+" MINUS "-" STAR "*" SLASH "/" PERCENT "%" QUESTION "?" COLON ":"
%token AMP "&" PIPE "|" CARET "^" TILDE "~" ANDAND "&&" OROR "||" BANG "!"
%token LESS "<" GREATER ">" LESSEQ "<=" GREATEREQ ">=" EQEQ "==" NOTEQ "!="
%token TLT "lt" TGT "gt" TLE "le" TGE "ge" TEQ "eq" TNE "ne"
%token INC "++" DEC "--" SHL "<<" SHR ">>" LPAREN "(" RPAREN ")" COMMA ","
%token CAST "cast" TRUE "true" FALSE "false"
%token <std::string> INTEGER FLOAT IDENT EXT_IDENT QSTRING ERROR
%token DOT "."
%token NUM_INC_PRE NUM_DEC_PRE UNARY

%type <KvExprSubtree> expr
%type <KvExprArguments> expr_list

%right "?" ":"
%left "||"
%left "&&"
%left "|"
%left "^"
%left "&"
%nonassoc "==" "!=" "eq" "ne"
%nonassoc "<" ">" "<=" ">=" "lt" "gt" "le" "ge"
%left "<<" ">>"
%left "+" "-" "."
%left "*" "/" "%"
%precedence NUM_INC_PRE NUM_DEC_PRE UNARY
%precedence "++" "--"

%%

start
    : expr                          { state.root = std::move($1.node); }
    | "end of input"                { error(state.location, message("Empty expression")); }
    ;

expr
    : INTEGER                       { $$ = {state.makeIntegerLiteral($1), 0}; }
    | FLOAT                         { $$ = {state.makeFloatLiteral($1), 0}; }
    | QSTRING                       { $$ = {state.makeStringLiteral($1), 0}; }
    | "true"                        { $$ = {state.makeBoolLiteral(true), 0}; }
    | "false"                       { $$ = {state.makeBoolLiteral(false), 0}; }
    | IDENT                         { $$ = {std::make_unique<KvExprAstIdentifier>(latin1($1)), 0}; }
    | EXT_IDENT                     { $$ = {std::make_unique<KvExprAstIdentifier>(latin1($1)), 0}; }
    | IDENT "(" expr_list ")"       { $$ = nest(*this, state, std::make_unique<KvExprAstFunctionCall>(latin1($1), std::move($3.nodes)), $3.depth); }
    | expr "++"                     { error(state.location, message("auto increment operator '++' is illegal.")); }
    | expr "--"                     { error(state.location, message("auto decrement operator '--' is illegal.")); }
    | "++" expr %prec NUM_INC_PRE   { error(state.location, message("auto increment operator '++' is illegal.")); }
    | "--" expr %prec NUM_DEC_PRE   { error(state.location, message("auto decrement operator '--' is illegal.")); }
    | expr "?" expr ":" expr        {
                                        const int depth = std::max({$1.depth, $3.depth, $5.depth});
                                        $$ = nest(*this, state, std::make_unique<KvExprAstTernaryOp>(std::move($1.node), std::move($3.node), std::move($5.node)), depth);
                                    }
    | expr "&&" expr                { $$ = binary(*this, state, LOGICAL_AND, $1, $3); }
    | expr "||" expr                { $$ = binary(*this, state, LOGICAL_OR, $1, $3); }
    | "!" expr %prec UNARY          { $$ = unary(*this, state, LOGICAL_NOT, $2); }
    | expr "&" expr                 { $$ = binary(*this, state, BIT_AND, $1, $3); }
    | expr "|" expr                 { $$ = binary(*this, state, BIT_OR, $1, $3); }
    | expr "^" expr                 { $$ = binary(*this, state, BIT_XOR, $1, $3); }
    | "~" expr %prec UNARY          { $$ = unary(*this, state, BIT_NOT, $2); }
    | expr "+" expr                 { $$ = binary(*this, state, ADD, $1, $3); }
    | expr "-" expr                 { $$ = binary(*this, state, SUB, $1, $3); }
    | expr "*" expr                 { $$ = binary(*this, state, MUL, $1, $3); }
    | expr "/" expr                 { $$ = binary(*this, state, DIV, $1, $3); }
    | expr "%" expr                 { $$ = binary(*this, state, MOD, $1, $3); }
    | expr "<<" expr                { $$ = binary(*this, state, SHL, $1, $3); }
    | expr ">>" expr                { $$ = binary(*this, state, SHR, $1, $3); }
    | expr "==" expr                { $$ = binary(*this, state, EQ, $1, $3); }
    | expr "!=" expr                { $$ = binary(*this, state, NE, $1, $3); }
    | expr "eq" expr                { $$ = binary(*this, state, STR_EQ, $1, $3); }
    | expr "ne" expr                { $$ = binary(*this, state, STR_NE, $1, $3); }
    | expr "<" expr                 { $$ = binary(*this, state, LT, $1, $3); }
    | expr ">" expr                 { $$ = binary(*this, state, GT, $1, $3); }
    | expr "<=" expr                { $$ = binary(*this, state, LE, $1, $3); }
    | expr ">=" expr                { $$ = binary(*this, state, GE, $1, $3); }
    | expr "lt" expr                { $$ = binary(*this, state, STR_LT, $1, $3); }
    | expr "gt" expr                { $$ = binary(*this, state, STR_GT, $1, $3); }
    | expr "le" expr                { $$ = binary(*this, state, STR_LE, $1, $3); }
    | expr "ge" expr                { $$ = binary(*this, state, STR_GE, $1, $3); }
    | expr "." expr                 { $$ = binary(*this, state, CAT, $1, $3); }
    | "+" expr %prec UNARY          { $$ = nest(*this, state, std::move($2.node), $2.depth); }
    | "-" expr %prec UNARY          { $$ = unary(*this, state, NEGATE, $2); }
    | "cast" "(" IDENT "," expr ")" { $$ = nest(*this, state, std::make_unique<KvExprAstTypeCast>(latin1($3), std::move($5.node)), $5.depth); }
    | "(" expr ")"                  { $$ = nest(*this, state, std::move($2.node), $2.depth); }
    | ERROR                         { error(state.location, $1); }
    ;

expr_list
    : expr                          { $$.nodes.push_back(std::move($1.node)); $$.depth = $1.depth; }
    | expr_list "," expr            { $$ = std::move($1); $$.nodes.push_back(std::move($3.node)); $$.depth = std::max($$.depth, $3.depth); }
    | %empty                        { }
    ;

%%

namespace velden::config_toolkit::expressions::parser {

void KvExprParser::error(const location_type &location, const std::string &message)
{
    throw syntax_error(location, message);
}

} // namespace velden::config_toolkit::expressions::parser
