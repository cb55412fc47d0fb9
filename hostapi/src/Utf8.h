#pragma once

#include <string>

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at text[at], with its code
// point in cp; 0 when the bytes there form none (overlong forms, surrogates and code points past
// U+10FFFF included).
size_t utf8Sequence(const std::string& text, size_t at, unsigned& cp);
// True when the whole text is well-formed UTF-8.
bool isValidUtf8(const std::string& text);
