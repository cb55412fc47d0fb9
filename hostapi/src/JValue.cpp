/*
 * Converts, compares and prints the values held by JDataType objects. slotOf maps each known type
 * id to a pointer at its stored int, double or byte string, so copyValue, sameValue and valueText
 * each handle just three kinds. makeValue builds an empty value for a known id. Conversions clamp
 * numbers into int range and read text under the C locale, so the host's locale never changes a
 * result.
 */
#include "hostapi/JValue.h"

#include "hostapi/JBlockData.h"
#include "hostapi/JBytesData.h"
#include "hostapi/JIntegerData.h"
#include "hostapi/JRealData.h"
#include "hostapi/JStringData.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace {
// The storage a value wraps, seen as one of three kinds.
struct Slot {
    int* integer = nullptr;
    double* real = nullptr;
    std::string* bytes = nullptr;
};

// A type id not listed here leaves all three pointers null, which every caller treats as having no
// value.
Slot slotOf(const JDataType& value) {
    Slot s;
    switch (value.type()) {
    case JIntegerData::id:
        s.integer = &static_cast<const JIntegerData&>(value).value();
        break;
    case JRealData::id:
        s.real = &static_cast<const JRealData&>(value).value();
        break;
    case JStringData::id:
        s.bytes = &static_cast<const JStringData&>(value).value().str();
        break;
    case JBytesData::id:
        s.bytes = &static_cast<const JBytesData&>(value).value().bytes();
        break;
    case JBlockData::id:
        s.bytes = &static_cast<const JBlockData&>(value).value().bytes();
        break;
    default:
        break;
    }
    return s;
}

// Casting an out-of-range double to int is undefined, so NaN becomes 0 and values at or past the
// bounds are clamped; 3e9 gives 2147483647, and -2.7 truncates to -2.
int realToInteger(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

size_t skipSpace(const std::string& s) {
    size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
        ++i;
    return i;
}

// Leading decimal integer of text (after white space, with an optional sign), clamped; 0 if none.
int textToInteger(const std::string& s) {
    size_t i = skipSpace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        // The cap stops long digit runs from overflowing while staying past both int bounds, so
        // the clamps below still pick the right end: "99999999999" gives INT_MAX and
        // "-99999999999" gives INT_MIN.
        if (n > 1LL << 32)
            n = 1LL << 32;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (n < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(n);
}

// Leading decimal number of text; 0 if none. Read under the C locale, so "." is the decimal point
// whatever locale the host has set; the locale object is made once.
double textToReal(const std::string& s) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // When no number is found, end stays at the start and 0 is returned; " 2.5x" gives 2.5 and
    // "abc" gives 0.
    std::string copy(s.c_str()); // up to the first zero byte, terminated
    char* end = nullptr;
    double d = strtod_l(copy.c_str(), &end, cLocale);
    return end == copy.c_str() ? 0.0 : d;
}

std::string realToText(double d) {
    char buf[64];
    // to_chars with no format gives the shortest text that reads back as the same double, so 0.1
    // becomes "0.1".
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

std::string escapedText(const std::string& s) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Other control bytes and every byte from 0x7F up, UTF-8 bytes included, become \xHH,
            // so the result is plain ASCII; byte 0xC3 becomes "\xC3".
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}
} // namespace

std::unique_ptr<JDataType> makeValue(int id) {
    switch (id) {
    case JIntegerData::id:
        return std::make_unique<JIntegerData>();
    case JRealData::id:
        return std::make_unique<JRealData>();
    case JStringData::id:
        return std::make_unique<JStringData>();
    case JBytesData::id:
        return std::make_unique<JBytesData>();
    case JBlockData::id:
        return std::make_unique<JBlockData>();
    default:
        return nullptr;
    }
}

bool copyValue(const JDataType& from, const JDataType& to) {
    const Slot f = slotOf(from);
    const Slot t = slotOf(to);
    // Fails when either side has a type slotOf does not know, and then writes nothing.
    if ((!f.integer && !f.real && !f.bytes) || (!t.integer && !t.real && !t.bytes))
        return false;
    // The target's kind decides the conversion. Numbers become decimal text, text becomes its
    // leading number, and a double is clamped into an int. Copying a string onto itself is
    // skipped.
    if (t.integer)
        *t.integer = f.integer ? *f.integer : f.real ? realToInteger(*f.real) : textToInteger(*f.bytes);
    else if (t.real)
        *t.real = f.integer ? *f.integer : f.real ? *f.real : textToReal(*f.bytes);
    else if (f.bytes != t.bytes)
        *t.bytes = f.integer ? std::to_string(*f.integer) : f.real ? realToText(*f.real) : *f.bytes;
    return true;
}

bool sameValue(const JDataType& a, const JDataType& b) {
    const Slot x = slotOf(a);
    const Slot y = slotOf(b);
    if (x.integer && y.integer)
        return *x.integer == *y.integer;
    if (x.real && y.real) {
        // Reals match only with the same sign bit, so 0.0 and -0.0 differ, while any two NaNs
        // match. Values of different kinds never match, so 1 and 1.0 are unequal.
        if (std::signbit(*x.real) != std::signbit(*y.real))
            return false;
        return *x.real == *y.real || (std::isnan(*x.real) && std::isnan(*y.real));
    }
    if (x.bytes && y.bytes)
        return *x.bytes == *y.bytes;
    return false;
}

std::string valueText(const JDataType& value) {
    const Slot s = slotOf(value);
    if (s.integer)
        return std::to_string(*s.integer);
    if (s.real)
        return realToText(*s.real);
    if (s.bytes)
        return escapedText(*s.bytes);
    return std::string();
}

std::string escapeText(const std::string& text) {
    return escapedText(text);
}
