/*
 * Validates incoming strings. checkText returns an empty string when the text passes and a reason
 * when it fails, testing length first, then control bytes, then UTF-8 well-formedness and
 * characters XML cannot carry. isIdentifier and isPartNumber are per-character predicates, each
 * capped at 64 bytes.
 */
#include "backend/kvtextcheck.h"

#include <QString>

namespace velden::config_hw::server {

std::string checkText(const std::string &text)
{
    if (text.size() > 1024)
        return "the text is longer than 1024 bytes";
    bool ascii = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tab, newline and carriage return are all below 0x20, so they are refused too. Bytes of
        // 0x80 and above pass here and are judged as UTF-8 below.
        if (u < 0x20 || u == 0x7f)
            return "the text holds a control character";
        ascii = ascii && u < 0x80;
    }
    // Plain ASCII is valid UTF-8 that XML can carry.
    if (ascii)
        return {};
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // The round trip detects bad sequences: fromUtf8 replaces each one with U+FFFD, so re-encoding
    // no longer gives back the input bytes.
    if (decoded.toUtf8() != QByteArray::fromStdString(text))
        return "the text is not valid UTF-8";
    // These two noncharacters survive the UTF-8 round trip but are not allowed in XML.
    if (decoded.contains(QChar(0xfffe)) || decoded.contains(QChar(0xffff)))
        return "the text holds a character that XML cannot carry";
    return {};
}

bool isIdentifier(const std::string &text)
{
    if (text.empty() || text.size() > 64)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // A digit is accepted only after the first position, so "a9" passes and "9a" fails.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

bool isPartNumber(const std::string &text)
{
    // Both dot-only names are made of allowed characters, so they must be refused by name.
    if (text.empty() || text.size() > 64 || text == "." || text == "..")
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                        || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace velden::config_hw::server
