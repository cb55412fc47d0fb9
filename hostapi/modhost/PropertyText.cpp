#include "PropertyText.h"

#include <hostapi/JIntegerListProperty.h>
#include <hostapi/JIntegerProperty.h>
#include <hostapi/JRealProperty.h>
#include <hostapi/JStringProperty.h>
#include <hostapi/JValue.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {
bool wholeInteger(const std::string& text, int& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto res = std::from_chars(first, last, out);
    return !text.empty() && res.ec == std::errc() && res.ptr == last;
}

bool wholeReal(const std::string& text, double& out) {
    if (text.empty() || text.find('\0') != std::string::npos)
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}
} // namespace

bool setPropertyFromText(JProperty& property, const std::string& text, std::string& error) {
    const std::string name = property.getName().str();
    if (auto* p = dynamic_cast<JStringProperty*>(&property)) {
        p->value = JString(text);
        return true;
    }
    if (auto* p = dynamic_cast<JIntegerProperty*>(&property)) {
        if (wholeInteger(text, p->value))
            return true;
        error = "property " + name + " needs an integer, not " + text;
        return false;
    }
    if (auto* p = dynamic_cast<JRealProperty*>(&property)) {
        if (wholeReal(text, p->value))
            return true;
        error = "property " + name + " needs a number, not " + text;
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
        if (wholeInteger(text, p->value))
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
    if (auto* p = dynamic_cast<JRealProperty*>(&property)) {
        char text[64];
        return std::string(text, std::to_chars(text, text + sizeof text, p->value).ptr);
    }
    if (auto* p = dynamic_cast<JIntegerListProperty*>(&property)) {
        auto* entry = p->value >= 0 && p->value < p->list.size()
                          ? dynamic_cast<JString*>(p->list.elementAt(p->value))
                          : nullptr;
        return entry ? escapeText(entry->str()) : std::to_string(p->value);
    }
    return std::string();
}
