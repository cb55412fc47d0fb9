/*
 * Converts between command-line text and the values of host properties, choosing the conversion by
 * the property's dynamic type: string, integer, real or integer list. setPropertyFromText writes
 * the parsed value into the property and builds an error text on failure, and propertyValueText
 * goes the other way. quotedValue shows a refused text inside those errors. Integers go through
 * readWholeNumber and reals through isDecimal and readDecimalReal, so each number must fill the
 * whole text.
 */
#include "PropertyText.h"

#include "WholeNumber.h"

#include <hostapi/JIntegerListProperty.h>
#include <hostapi/JIntegerProperty.h>
#include <hostapi/JRealProperty.h>
#include <hostapi/JStringProperty.h>
#include <hostapi/JValue.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {
// A decimal number: [+-]digits[.digits][e[+-]digits], with a digit before or after the point.
// strtod alone would also take hexadecimal, inf, nan and white space before the number.
bool isDecimal(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    const auto digits = [&] {
        const size_t from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Counting digits on both sides of the point accepts "1." and ".5" but rejects "." and "+". An
    // exponent needs at least one digit, so "1e" and "1e+" fail.
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Anything left over fails, e.g. "0x10" stops at 'x' and "1 " at the space.
    return i == n;
}

// A real number written in decimal. One too large for a double is out of range; one too small to
// tell from zero is read as what strtod makes of it.
NumberRead readDecimalReal(const std::string& text, double& out) {
    if (!isDecimal(text))
        return NumberRead::malformed;
    char* end = nullptr;
    // "." is the decimal point whatever locale the process runs under
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // strtod sets errno only on error, so it is cleared first to tell an overflow from a value
    // left by an earlier call.
    errno = 0;
    const double d = strtod_l(text.c_str(), &end, cLocale);
    if (end != text.c_str() + text.size())
        return NumberRead::malformed;
    // Overflow gives ERANGE with an infinite result, e.g. "1e400". Underflow also sets ERANGE but
    // with a finite result, so it falls through and is kept.
    if (errno == ERANGE && std::isinf(d))
        return NumberRead::outOfRange;
    if (!std::isfinite(d))
        return NumberRead::malformed;
    out = d;
    return NumberRead::ok;
}

template <typename T> std::string numberText(T value) {
    char text[64];
    // std::to_chars without a format writes the shortest text that reads back as the same value,
    // so 0.1 prints as "0.1".
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <typename T> std::string outOfRange(const std::string& name, const std::string& text) {
    return "property " + name + ": " + text + " is out of range (" +
           numberText(std::numeric_limits<T>::lowest()) + " to " + numberText(std::numeric_limits<T>::max()) +
           ")";
}
} // namespace

std::string quotedValue(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : escapeText(text)) {
        if (c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool setPropertyFromText(JProperty& property, const std::string& text, std::string& error) {
    const std::string name = property.getName().str();
    if (auto* p = dynamic_cast<JStringProperty*>(&property)) {
        p->value = JString(text);
        return true;
    }
    if (auto* p = dynamic_cast<JIntegerProperty*>(&property)) {
        // readWholeNumber writes p->value only on success, so a refused text leaves the property's
        // value as it was; readDecimalReal below does the same for reals.
        const NumberRead r = readWholeNumber(text, p->value);
        if (r == NumberRead::ok)
            return true;
        error = r == NumberRead::outOfRange
                    ? outOfRange<int>(name, text)
                    : "property " + name + " needs an integer, not " + quotedValue(text);
        return false;
    }
    if (auto* p = dynamic_cast<JRealProperty*>(&property)) {
        const NumberRead r = readDecimalReal(text, p->value);
        if (r == NumberRead::ok)
            return true;
        error = r == NumberRead::outOfRange
                    ? outOfRange<double>(name, text)
                    : "property " + name + " needs a number, not " + quotedValue(text);
        return false;
    }
    if (auto* p = dynamic_cast<JIntegerListProperty*>(&property)) {
        // An entry's text is tried before a number, so in a list whose entry reads "2", "2" picks
        // that entry, not index 2. Only when no entry matches is the text read as an index.
        for (int i = 0; i < p->list.size(); ++i) {
            auto* entry = dynamic_cast<JString*>(p->list.elementAt(i));
            if (entry && *entry == text.c_str() && entry->str() == text) {
                p->value = i;
                return true;
            }
        }
        if (readWholeNumber(text, p->value) == NumberRead::ok)
            return true;
        error = "property " + name + " needs an index or one of its entries, not " + quotedValue(text);
        return false;
    }
    error = "property " + name + " cannot be set from text";
    return false;
}

std::string propertyValueText(JProperty& property) {
    if (auto* p = dynamic_cast<JStringProperty*>(&property))
        return escapeText(p->value.str());
    if (auto* p = dynamic_cast<JIntegerProperty*>(&property))
        return std::to_string(p->value);
    if (auto* p = dynamic_cast<JRealProperty*>(&property))
        return numberText(p->value);
    if (auto* p = dynamic_cast<JIntegerListProperty*>(&property)) {
        // The index is checked against the list before elementAt. An index outside it, or an entry
        // that is not a string, prints as the number.
        auto* entry = p->value >= 0 && p->value < p->list.size()
                          ? dynamic_cast<JString*>(p->list.elementAt(p->value))
                          : nullptr;
        return entry ? escapeText(entry->str()) : std::to_string(p->value);
    }
    return std::string();
}
