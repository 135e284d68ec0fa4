/*
 * Builds literal syntax-tree nodes for the parser from token text, typing each one with the
 * parse's type manager. A numeric literal wraps its Latin-1 text in a string value and converts it
 * to the target type, so the parsing rules and failures come from that type's convert.
 */
#include "toolkit/expressions/kvexprparsestate.h"

#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"

namespace velden::config_toolkit::expressions {

namespace {

QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

KvExprAstPtr KvExprParseState::makeBoolLiteral(bool value) const
{
    return std::make_unique<KvExprAstLiteral>(KvExprValue(typeMgr->boolType(), value));
}

KvExprAstPtr KvExprParseState::makeIntegerLiteral(const std::string &text) const
{
    // Only the last character decides: "42u" becomes uint64 and "42" becomes int64. The suffix
    // stays in the text passed to convert.
    const bool unsignedSuffix = !text.empty() && (text.back() == 'u' || text.back() == 'U');
    const KvExprType *type = unsignedSuffix ? typeMgr->uint64Type() : typeMgr->int64Type();
    return std::make_unique<KvExprAstLiteral>(type->convert(KvExprValue(typeMgr->stringType(), latin1(text))));
}

KvExprAstPtr KvExprParseState::makeFloatLiteral(const std::string &text) const
{
    return std::make_unique<KvExprAstLiteral>(
        typeMgr->floatType()->convert(KvExprValue(typeMgr->stringType(), latin1(text))));
}

KvExprAstPtr KvExprParseState::makeStringLiteral(const std::string &text) const
{
    return std::make_unique<KvExprAstLiteral>(KvExprValue(typeMgr->stringType(), latin1(text)));
}

} // namespace velden::config_toolkit::expressions
