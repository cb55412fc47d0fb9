#include "PropertyText.h"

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

namespace {
enum class Number { ok, malformed, outOfRange };

Number wholeInteger(const std::string& text, int& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    int n = 0;
    auto res = std::from_chars(first, last, n);
    if (text.empty() || res.ptr != last)
        return Number::malformed;
    if (res.ec == std::errc::result_out_of_range)
        return Number::outOfRange;
    if (res.ec != std::errc())
        return Number::malformed;
    out = n;
    return Number::ok;
}

// A number too large for a double is out of range; one too small to tell from zero is read as
// what strtod makes of it.
Number wholeReal(const std::string& text, double& out) {
    if (text.empty() || text.find('\0') != std::string::npos)
        return Number::malformed;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return Number::malformed;
    if (errno == ERANGE && std::isinf(d))
        return Number::outOfRange;
    if (!std::isfinite(d))
        return Number::malformed;
    out = d;
    return Number::ok;
}

template <typename T> std::string numberText(T value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <typename T> std::string outOfRange(const std::string& name, const std::string& text) {
    return "property " + name + ": " + text + " is out of range (" +
           numberText(std::numeric_limits<T>::lowest()) + " to " + numberText(std::numeric_limits<T>::max()) +
           ")";
}
} // namespace

bool setPropertyFromText(JProperty& property, const std::string& text, std::string& error) {
    const std::string name = property.getName().str();
    if (auto* p = dynamic_cast<JStringProperty*>(&property)) {
        p->value = JString(text);
        return true;
    }
    if (auto* p = dynamic_cast<JIntegerProperty*>(&property)) {
        const Number r = wholeInteger(text, p->value);
        if (r == Number::ok)
            return true;
        error = r == Number::outOfRange ? outOfRange<int>(name, text)
                                        : "property " + name + " needs an integer, not " + text;
        return false;
    }
    if (auto* p = dynamic_cast<JRealProperty*>(&property)) {
        const Number r = wholeReal(text, p->value);
        if (r == Number::ok)
            return true;
        error = r == Number::outOfRange ? outOfRange<double>(name, text)
                                        : "property " + name + " needs a number, not " + text;
        return false;
    }
    if (auto* p = dynamic_cast<JIntegerListProperty*>(&property)) {
        for (int i = 0; i < p->list.size(); ++i) {
            auto* entry = dynamic_cast<JString*>(p->list.elementAt(i));
            if (entry && *entry == text.c_str() && entry->str() == text) {
                p->value = i;
                return true;
            }
        }
        if (wholeInteger(text, p->value) == Number::ok)
            return true;
        error = "property " + name + " needs an index or one of its entries, not " + text;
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
        auto* entry = p->value >= 0 && p->value < p->list.size()
                          ? dynamic_cast<JString*>(p->list.elementAt(p->value))
                          : nullptr;
        return entry ? escapeText(entry->str()) : std::to_string(p->value);
    }
    return std::string();
}
