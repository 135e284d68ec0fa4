// Console texts come from tools, git and the network: any text at any level, with any flags
// and either highlighting, is classified in bounded time; what is shown at the error and
// warning levels carries its tag or the added prefix; the transcript grows by what was shown
// and one line feed, or not at all without a transcript.

#include "fuzz/kvfuzzrecord.h"
#include "shared/consoletext.h"
#include "shared/statusconsolebase.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace tessaly::zel::shared_toolkit;
using kvfuzz::check;

namespace {

class CheckingConsole : public StatusConsoleBase
{
public:
    void clearConsole() override {}
    void moveCursorToEnd() override {}
    void appendParagraph(const QString &text) override
    {
        shown += text;
        if (text.isEmpty())
            return;
        if (m_color == Error)
            check(text.startsWith(QLatin1String("ERROR:")) || isErrorLine(text));
        if (m_color == Warning)
            check(text.startsWith(QLatin1String("WARNING:")) || isWarningLine(text));
    }
    void insertPlain(const QString &text) override { shown += text; }
    void replacePlain(const QString &text) override { shown += text; }
    void applyLevelColor(const int &level) override { m_color = level; }

    QString shown;

private:
    int m_color = Normal;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int level = (data[0] & 7) % 6;
    const unsigned flags = (data[0] >> 3) & 0xF;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    CheckingConsole console;
    console.setHighlighting(data[0] & 0x80);
    check(console.stripForClassification(text).size() <= text.size());
    console.addText(text, level, flags);
    if (flags & StatusConsoleBase::NoTranscript)
        check(console.transcript().isEmpty());
    else
        check(console.transcript() == console.shown + QLatin1Char('\n'));
    int counted = 0;
    for (int l = StatusConsoleBase::Normal; l <= StatusConsoleBase::Auto; ++l) {
        check(console.messageCount(l) >= 0);
        counted += console.messageCount(l);
    }
    check(counted <= int(text.count(QLatin1Char('\n'))) + 1);

    console.insertText(text, level, flags);
    console.replaceText(text, level, flags);
    return 0;
}
