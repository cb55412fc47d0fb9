/*
 * Wraps a byte string that may hold zero bytes. A null pointer or a length of zero or less gives
 * empty text, and charAt returns 0 for any index outside the text instead of failing.
 */
#include "hostapi/JString.h"

#include "hostapi/JBlock.h"

#include <cstring>
#include <functional>

JString::JString(const char* text) : text_(text ? text : "") {}
// The length is taken as given, so zero bytes inside that range are kept, unlike the one-argument
// form.
JString::JString(const char* text, int length) {
    if (text && length > 0)
        text_.assign(text, static_cast<size_t>(length));
}
JString::JString(const std::string& text) : text_(text) {}
JString::JString(const JBlock& block) : text_(block.bytes()) {}

const char* JString::className() const {
    return "JString";
}
JObject* JString::clone() const {
    return new JString(*this);
}
int JString::hashCode() const {
    // The std::hash result is narrowed to int, so its value depends on the standard library in
    // use.
    return static_cast<int>(std::hash<std::string>{}(text_));
}

char JString::charAt(int index) const {
    if (index < 0 || index >= length())
        return 0;
    return text_[static_cast<size_t>(index)];
}

bool JString::operator==(const char* other) const {
    if (!other)
        return false;
    return text_ == other;
}

JString& JString::operator+=(const JString& other) {
    text_ += other.text_;
    return *this;
}

JString JString::operator+(const JString& other) const {
    JString sum(*this);
    sum += other;
    return sum;
}
