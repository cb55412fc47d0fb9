/*
 * The host's byte block keeps its bytes in a std::string, so zero bytes are stored and compared
 * like any other byte.
 */
#pragma once

#include "JObject.h"

#include <string>

class JString;

// The host's byte block: raw bytes as they travel on a bytes link.
class JBlock : public JObject {
  public:
    JBlock() = default;
    JBlock(const char* data, int size);
    explicit JBlock(const std::string& bytes);
    explicit JBlock(const JString& text);

    const char* className() const override;
    JObject* clone() const override;

    int size() const { return static_cast<int>(bytes_.size()); }
    const char* data() const { return bytes_.data(); }
    const std::string& bytes() const { return bytes_; }
    // Mutable access lets a holder change the bytes in place without a copy.
    std::string& bytes() { return bytes_; }
    bool operator==(const JBlock& other) const { return bytes_ == other.bytes_; }

  private:
    std::string bytes_;
};
