#pragma once

#include "JObject.h"

#include <memory>
#include <vector>

// The host's list of objects. It owns copies: append stores a clone of its argument.
class JArray : public JObject {
  public:
    JArray() = default;
    // A list of JString, one per text of the table, which ends with a null entry.
    explicit JArray(const char* const* texts);
    JArray(const JArray& other);
    JArray& operator=(const JArray& other);
    JArray(JArray&&) noexcept = default;
    JArray& operator=(JArray&&) noexcept = default;
    ~JArray() override;

    const char* className() const override;
    JObject* clone() const override;

    // Appends a copy of value (nothing when it cannot be copied).
    void append(const JObject& value);
    int size() const { return static_cast<int>(items_.size()); }
    // The object at index, or null outside the list. The list keeps it.
    JObject* elementAt(int index) const;
    JObject* operator[](int index) const { return elementAt(index); }

  private:
    std::vector<std::unique_ptr<JObject>> items_;
};
