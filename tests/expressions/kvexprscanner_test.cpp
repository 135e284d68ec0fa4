/*
 * Tests the expression scanner on its own by reading from a Qt device and printing the tokens it
 * returns. scanDevice takes the shared mutex, points the scanner's global input at the device, and
 * resets and restarts the scanner. It then pulls tokens until end of input, and resets and
 * detaches the scanner on both the normal and the throwing path. The tables check token kinds and
 * text, source locations and their stream form, read failures, and tokens longer than the read
 * buffer.
 */
#include "toolkit/expressions/kvexprscanner.h"
#include "toolkit/expressions/kvexprsharedstate.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velden::config_toolkit::expressions;

namespace {

// Display names of the token kinds, as the parser's messages show them.
const char *const kTokenNames[] = {
    "end of input", "error", "invalid token", "+", "-", "*", "/", "%", "?", ":", "&", "|", "^", "~", "&&", "||", "!",
    "<", ">", "<=", ">=", "==", "!=", "lt", "gt", "le", "ge", "eq", "ne", "++", "--", "<<", ">>", "(", ")", ",",
    "cast", "true", "false", "INTEGER", "FLOAT", "IDENT", "EXT_IDENT", "QSTRING", "ERROR", ".",
};

// Only the kinds from Integer through Error carry text, which relies on those enumerators being
// contiguous and in the same order as in kTokenNames.
bool isValued(KvExprTokenKind kind)
{
    return kind >= KvExprTokenKind::Integer && kind <= KvExprTokenKind::Error;
}

// Every token of the device up to the end of input, under the lock the scanner needs.
std::vector<KvExprToken> scanDevice(QIODevice &device)
{
    // The scanner reads through globals, so the shared mutex is held from setting the input until
    // it is detached again.
    const std::lock_guard<std::mutex> lock(exprSharedState().mutex);
    exprScannerInput = &device;
    // Resetting and then restarting clears anything buffered from an earlier scan before this
    // device is read.
    resetExprScanner();
    restartExprScanner();
    const KvExprTypeMgr mgr;
    // The parse state gets a type manager local to this scan.
    KvExprParseState state(&mgr);
    std::vector<KvExprToken> tokens;
    try {
        do {
            tokens.push_back(nextExprToken(state));
        } while (tokens.back().kind != KvExprTokenKind::EndOfInput && tokens.size() < 1000);
    } catch (...) {
        resetExprScanner();
        exprScannerInput = nullptr;
        throw;
    }
    resetExprScanner();
    exprScannerInput = nullptr;
    return tokens;
}

std::vector<KvExprToken> scan(const QByteArray &bytes)
{
    // Wraps the bytes in a read-only in-memory device.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return scanDevice(buffer);
}

// "KIND:text | KIND | ..." without the final end of input.
std::string described(const std::vector<KvExprToken> &tokens)
{
    std::string out;
    for (const KvExprToken &token : tokens) {
        if (token.kind == KvExprTokenKind::EndOfInput)
            break;
        if (!out.empty())
            out += " | ";
        // Indexes the name table by the enumerator's value, so the table's order must follow the
        // enum.
        out += kTokenNames[int(token.kind)];
        if (isValued(token.kind))
            out += ":" + token.text;
    }
    return out;
}

// Existing group comments state the rules. Some rows go further: "\"abc" yields no token at all,
// which is why the parser reports "Empty expression". A string with a bad escape yields an error
// token carrying the message, followed by the literal itself.
TEST(KvExprScanner, Tokens)
{
    const struct
    {
        const char *text;
        const char *tokens;
    } rows[] = {
        {"", ""},
        {"   \t ", ""},
        // Identifiers: full stops or a leading dollar make an extended identifier.
        {"a.b", "EXT_IDENT:a.b"},
        {"a .b", "IDENT:a | . | IDENT:b"},
        {"a. b", "EXT_IDENT:a. | IDENT:b"},
        {"a..b", "EXT_IDENT:a..b"},
        {"$x.y_z", "EXT_IDENT:$x.y_z"},
        {"$idx", "EXT_IDENT:$idx"},
        {"$1", "ERROR:$ | INTEGER:1"},
        {"_a", "ERROR:_ | IDENT:a"},
        {"a_1B", "IDENT:a_1B"},
        // Keyword operators are lower-case whole words.
        {"lt.x", "EXT_IDENT:lt.x"},
        {"ltx castx True", "IDENT:ltx | IDENT:castx | IDENT:True"},
        {"1 lt 2", "INTEGER:1 | lt | INTEGER:2"},
        {"1lt2", "ERROR:1l | IDENT:t2"},
        {"cast true false", "cast | true | false"},
        // Integers, with their error tokens.
        {"0x1fu", "INTEGER:0x1fu"},
        {"0X1F", "INTEGER:0X1F"},
        {"0x1uA", "INTEGER:0x1u | IDENT:A"},
        {"0x1uu", "ERROR:0x1uu"},
        {"0x", "ERROR:0x"},
        {"00U8", "ERROR:00U8"},
        {"0x1g", "ERROR:0x1g"},
        {"0u7", "INTEGER:0u | INTEGER:7"},
        {"0b101", "ERROR:0b | INTEGER:101"},
        {"1_000", "INTEGER:1 | ERROR:_ | INTEGER:000"},
        {"1U2", "INTEGER:1U | INTEGER:2"},
        {"08 017", "INTEGER:08 | INTEGER:017"},
        // Floats, with their error tokens.
        {".5 5. 1.e5 1e5 0E5 1.5e+3", "FLOAT:.5 | FLOAT:5. | FLOAT:1.e5 | FLOAT:1e5 | FLOAT:0E5 | FLOAT:1.5e+3"},
        {"1.5.2", "FLOAT:1.5 | FLOAT:.2"},
        {"1..2", "FLOAT:1. | FLOAT:.2"},
        {"1.5e+", "ERROR:1.5e | +"},
        {"1.5e3x", "ERROR:1.5e3x"},
        {"e5", "IDENT:e5"},
        // Longest match.
        {"===", "== | ERROR:="},
        {"<<=", "<< | ERROR:="},
        {"a&&&b", "IDENT:a | && | & | IDENT:b"},
        {"+-*/%?:&|^~&&||!<><=>===!=", "+ | - | * | / | % | ? | : | & | | | ^ | ~ | && | || | ! | < | > | <= | >= | == | !="},
        {"lt gt le ge eq ne ++ -- << >> . ( ) ,", "lt | gt | le | ge | eq | ne | ++ | -- | << | >> | . | ( | ) | ,"},
        // Stray characters are one-byte error tokens.
        {"#;@[]{}'\\", "ERROR:# | ERROR:; | ERROR:@ | ERROR:[ | ERROR:] | ERROR:{ | ERROR:} | ERROR:' | ERROR:\\"},
        {"a\rb", "IDENT:a | ERROR:\r | IDENT:b"},
        {"\xe9", "ERROR:\xe9"},
        // String literals: only \" and \\ are escapes.
        {"\"a\\\"b\"", "QSTRING:a\"b"},
        {"\"a\\\\b\"", "QSTRING:a\\b"},
        {"\"\"", "QSTRING:"},
        {"\"a\nb\"", "QSTRING:a\nb"},
        {"\"caf\xe9\"", "QSTRING:caf\xe9"},
        {"\"a\\nb\"", "ERROR:Unexpected character, '\\', in string literal: a\\ | QSTRING:a\\nb"},
        {"\"abc", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(described(scan(QByteArray(row.text))), row.tokens) << "text: " << row.text;
}

// Formats each token's begin and end as line.column pairs, including the trailing end-of-input
// token.
TEST(KvExprScanner, Locations)
{
    const auto located = [](const char *text) {
        QStringList out;
        for (const KvExprToken &token : scan(QByteArray(text))) {
            const KvExprLocation &l = token.location;
            out << QStringLiteral("%1.%2-%3.%4").arg(l.begin.line).arg(l.begin.column).arg(l.end.line).arg(l.end.column);
        }
        return out;
    };
    // Tokens without blanks between them share one begin.
    EXPECT_EQ(located("ab+c"), (QStringList{"1.1-1.3", "1.1-1.4", "1.1-1.5", "1.1-1.5"}));
    // "\r\n" counts as a single line break, so b begins at 2.1, even though a lone "\r" scans as
    // an error token.
    EXPECT_EQ(located("a\r\nb"), (QStringList{"1.1-1.2", "2.1-2.2", "2.1-2.2"}));
    // Empty lines advance the line count, and the two blanks put b at column 3.
    EXPECT_EQ(located("a\n\n  b"), (QStringList{"1.1-1.2", "3.3-3.4", "3.3-3.4"}));
    // A literal spans its quotes and escapes; a line feed inside it stays on the line.
    EXPECT_EQ(located(" \"x\\\"\ny\" z"), (QStringList{"1.2-1.9", "1.10-1.11", "1.10-1.11"}));
}

// The stream form prints the begin as line.column, then the last column covered, which is one less
// than the end column. It prints only the begin when a single column is covered, adds the end line
// when the end is on another line, and puts "f:" first when a file name is given.
TEST(KvExprScanner, LocationStreamForm)
{
    const auto text = [](KvExprLocation l) {
        std::ostringstream out;
        out << l;
        return out.str();
    };
    EXPECT_EQ(text({{nullptr, 1, 3}, {nullptr, 1, 4}}), "1.3");
    EXPECT_EQ(text({{nullptr, 1, 3}, {nullptr, 1, 6}}), "1.3-5");
    EXPECT_EQ(text({{nullptr, 1, 3}, {nullptr, 2, 2}}), "1.3-2.1");
    const std::string file = "f";
    EXPECT_EQ(text({{&file, 1, 1}, {&file, 1, 1}}), "f:1.1");
}

// A device whose every read fails.
class BrokenDevice : public QIODevice
{
public:
    // The device must be open for reading, or reads would never reach readData.
    BrokenDevice()
    {
        open(QIODevice::ReadOnly);
        setErrorString(QStringLiteral("the medium went away"));
    }

protected:
    // Returning -1 reports a failed read rather than an end of input.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override { return -1; }
};

// The device's error string must come back as the std::runtime_error text.
TEST(KvExprScanner, ReadErrorOfTheDeviceThrowsItsText)
{
    BrokenDevice device;
    try {
        scanDevice(device);
        FAIL() << "a failed read must not look like the end of the input";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "the medium went away");
    }
    // Scanning works again after the failure, which checks the cleanup on the throwing path of
    // scanDevice.
    EXPECT_EQ(described(scan("x")), "IDENT:x");
}

// A 40000-byte identifier and a 20000-byte string literal must come back whole.
TEST(KvExprScanner, TokensLongerThanTheBufferGrowIt)
{
    const QByteArray name(40000, 'n');
    const std::vector<KvExprToken> tokens = scan(name + " \"" + QByteArray(20000, 's') + "\"");
    // The three tokens are the identifier, the literal and the end of input.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text, name.toStdString());
    // The literal's text excludes its quotes, so its length is exactly the 20000 inner bytes.
    EXPECT_EQ(tokens[1].text.size(), 20000u);
}

} // namespace
