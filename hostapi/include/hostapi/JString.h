#pragma once

#include "JObject.h"

#include <string>

class JBlock;

// The host's text: a byte string (may hold any byte, zero included) with a terminated view.
class JString : public JObject {
  public:
    JString() = default;
    JString(const char* text);
    JString(const char* text, int length);
    JString(const std::string& text);
    // The bytes of the block, unchanged.
    explicit JString(const JBlock& block);

    const char* className() const override;
    JObject* clone() const override;
    int hashCode() const override;

    int length() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.empty(); }
    const char* c_str() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    std::string& str() { return text_; }
    // The byte at index, or 0 outside the text.
    char charAt(int index) const;

    bool operator==(const JString& other) const { return text_ == other.text_; }
    bool operator==(const char* other) const;
    bool operator!=(const JString& other) const { return !(*this == other); }
    bool operator!=(const char* other) const { return !(*this == other); }
    JString& operator+=(const JString& other);
    JString operator+(const JString& other) const;

  private:
    std::string text_;
};
