#pragma once

#include <memory>
#include <string>
#include <vector>

class JOutputStream;

// The keyed record a saved state is read from (a JSON object). Objects handed out by
// JObject::getObject belong to the record.
class JDictionary {
  public:
    JDictionary();
    ~JDictionary();
    JDictionary(const JDictionary&) = delete;
    JDictionary& operator=(const JDictionary&) = delete;

    // Replaces the record with the JSON object in text; false (record empty) when text is no
    // JSON object.
    bool fromJson(const std::string& text);
    // Reads a file written by JOutputStream::writeFile; false with a reason in error when the file
    // cannot be read or has not that form. className receives the saved class name.
    bool readFile(const std::string& path, std::string& className, std::string& error);
    bool contains(const char* key) const;

    // A key that JObject::getObject, getInteger or getDouble read while it held a value of
    // another kind (a number where text is read, say); the read then gave its default.
    struct WrongKind {
        std::string key;
        std::string found;  // "text", "bytes", "a list", "an object", "an object of class NAME",
                            // or the number or true/false
        std::string wanted; // "text", "a whole number" or "a number"
        std::string range;  // for a whole number out of range, the range ("LOW to HIGH")
    };
    const std::vector<WrongKind>& wrongKinds() const;
    // Adds to wrongKinds each key that JObject::getObject answered with bytes but that the reader's
    // state written back (`written`, by its writeContent) holds otherwise: a reader of text drops
    // bytes and would save its earlier value in their place.
    void checkKept(const JOutputStream& written);

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};
