// Description and licence texts of any origin go into the boxed comment of a generated file:
// whatever they hold, the comment ends only where the writer closes it, so no text of theirs
// becomes C code. Checked on the C text as the compiler reads it (trigraphs and line splices
// applied), for the file comment, the whole header and a bare comment of any width and level.
#include "toolkit/codegen/kvcodewriterelements.h"
#include "toolkit/codegen/kvcodewriterfile.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit::codegen;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

/// The text after the compiler's first phases: "??/" is a backslash, and a backslash before a
/// line end (LF, CR LF or CR; blanks between them allowed, as GCC does) joins the two lines.
QString spliced(QString text)
{
    static const QRegularExpression splice(QStringLiteral("(?:\\\\|\\?\\?/)[ \t\f\v]*(?:\r\n|\r|\n)"));
    return text.replace(splice, QString());
}

/// True when the text is one block comment, indented and ended by a line feed, that the
/// compiler closes only at its very end.
bool isOneComment(const QString &text)
{
    const QString code = spliced(text);
    qsizetype start = 0;
    while (start < code.size() && code.at(start) == QLatin1Char(' '))
        ++start;
    if (!code.mid(start).startsWith(QLatin1String("/*")) || !code.endsWith(QLatin1String("*/\n")))
        return false;
    return code.indexOf(QLatin1String("*/"), start + 2) == code.size() - 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int level = data[0] % 24;
    const int width = data[1] % 120;
    // The rest: description, licence and one info line, separated by zero bytes.
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2)).split('\0');
    const QString description = QString::fromUtf8(parts.value(0));
    const QString licence = QString::fromUtf8(parts.value(1));
    const QString info = QString::fromUtf8(parts.value(2));

    // The info text as it is, line feed or not.
    check(isOneComment(makeFileComment(QStringLiteral("kvfuzz.h"), description, info, true, licence)->headerText(0)));

    const KvCodeWriterFile file(QStringLiteral("kvfuzz"), licence, description, QStringList{info},
                                QStringLiteral("h"), QStringLiteral("c"));
    const QString commentText = file.headerComment->headerText(0);
    check(isOneComment(commentText));
    const QString header = file.headerFileText();
    check(header.startsWith(commentText));
    check(header.mid(commentText.size()).startsWith(QLatin1String("\n#if !defined(KVFUZZ_H)\n")));

    const KvCodeWriterComment bare(description + QLatin1Char('\n') + licence, true, width);
    check(isOneComment(bare.formattedText(level)));
    return 0;
}
