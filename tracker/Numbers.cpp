/*
 * Converts between field texts and doubles without using the locale. textToNumber copies the
 * leading number's sign, digits, point and exponent into a plain string and passes it to
 * std::from_chars. numberToText and formatMask both print through fixed, which wraps
 * std::to_chars. Unreadable, overflowing or non-finite values become 0 either way.
 */
#include "Numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Fixed-point text of a non-negative value with the given number of decimals.
std::string fixed(double magnitude, int decimals) {
    // 309 integer digits at most for a finite double, plus point and decimals
    std::array<char, 420> buf{};
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buf.data(), end);
}

} // namespace

// Example: "  -12.5e3x" skips the blanks, builds "-12.5e3" and returns -12500; "abc", "-" or "."
// have no digits and give 0. A "+" is consumed but not copied, because from_chars rejects a
// leading plus.
double textToNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    std::string number;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    bool digits = false;
    while (i < n && isDigit(text[i])) {
        number += char(text[i].unicode());
        digits = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        number += '.';
        ++i;
        while (i < n && isDigit(text[i])) {
            number += char(text[i].unicode());
            digits = true;
            ++i;
        }
    }
    if (!digits)
        return 0;
    // an exponent counts only when digits follow it
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == u'-' || text[j] == u'+'))
            exponent += char(text[j++].unicode());
        bool expDigits = false;
        while (j < n && isDigit(text[j])) {
            exponent += char(text[j++].unicode());
            expDigits = true;
        }
        // "3e" or "3e+" keeps only "3", giving 3.
        if (expDigits)
            number += exponent;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // An out-of-range text such as "1e999" makes from_chars fail and reads as 0, as a non-finite
    // result would.
    if (ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

QString numberToText(double value) {
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    std::string text;
    if (magnitude >= 0.00001 && magnitude <= 1000000.0) {
        // Integer digits are counted from the printed floor: 1234.5678 has 4, keeps 3 decimals and
        // prints "1234.568"; below 1 all 7 decimals are kept, so 0.5 prints "0.5000000" before
        // trimming to "0.5".
        const int before = magnitude < 1 ? 0 : int(fixed(std::floor(magnitude), 0).size());
        text = fixed(magnitude, std::max(0, 7 - before));
        // Trimming runs only on text with a point, so the zeros of "1000000" survive.
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
        }
    } else {
        // mantissa with 7 significant digits, its trailing zeros dropped: 1.234568e+06, 1e-06
        std::array<char, 64> buf{};
        auto [end, ec] =
            std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific, 6);
        text = ec == std::errc() ? std::string(buf.data(), end) : std::string("0");
        const std::size_t e = text.find('e');
        if (e != std::string::npos) {
            // Zeros and the point just before the "e" are cut, so "2.000000e+07" becomes "2e+07".
            std::size_t cut = e;
            while (cut > 0 && text[cut - 1] == '0')
                --cut;
            if (cut > 0 && text[cut - 1] == '.')
                --cut;
            text.erase(cut, e - cut);
        }
    }
    // Both branches print the magnitude, so the sign is added last: -0.5 gives "-0.5".
    if (value < 0)
        text.insert(text.begin(), '-');
    return QString::fromStdString(text);
}

// Example: -49.5 with "-0000.0000" gives minWhole 4 and 4 decimals, prints "49.5000", pads it to
// "0049.5000" and adds the sign, "-0049.5000". Whole digits beyond the mask are kept, never cut.
QString formatMask(double value, QStringView mask) {
    const bool signSlot = mask.startsWith(u'-');
    const QStringView digits = signSlot ? mask.mid(1) : mask;
    const qsizetype point = digits.indexOf(u'.');
    const qsizetype minWhole = point < 0 ? digits.size() : point;
    const int decimals = point < 0 ? 0 : int(digits.size() - point - 1);
    if (!std::isfinite(value))
        value = 0;
    std::string text = fixed(std::fabs(value), decimals);
    const std::size_t whole = text.find('.') == std::string::npos ? text.size() : text.find('.');
    if (qsizetype(whole) < minWhole)
        text.insert(0, std::size_t(minWhole) - whole, '0');
    if (signSlot && value < 0)
        text.insert(text.begin(), '-');
    return QString::fromStdString(text);
}
