/*
 * Decodes and checks UTF-8. isValidUtf8 walks the text one sequence at a time with utf8Sequence
 * and fails at the first sequence that gives 0.
 */
#include "Utf8.h"

// at must be below text.size(), because the lead byte is read before any bounds check.
size_t utf8Sequence(const std::string& text, size_t at, unsigned& cp) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // The lead byte's top bits give the length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
    // gives 4. A lone continuation byte or F8 and above gives 0, and so does a sequence running
    // past the end.
    const size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || at + len > text.size())
        return 0;
    cp = len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(text[at + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Rejects overlong forms: C0 80 decodes to 0, which is below 0x80 for two bytes.
    const unsigned shortest = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < shortest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isValidUtf8(const std::string& text) {
    unsigned cp = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = utf8Sequence(text, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}
