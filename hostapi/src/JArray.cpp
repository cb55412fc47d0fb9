/*
 * Keeps an ordered list of JObject items the array owns, each a clone, so copying an array copies
 * every item, and elementAt lends out pointers that stay owned here.
 */
#include "hostapi/JArray.h"

#include "hostapi/JString.h"

// Stops at the first null text; a null list gives an empty array.
JArray::JArray(const char* const* texts) {
    for (; texts && *texts; ++texts)
        items_.push_back(std::make_unique<JString>(*texts));
}

JArray::JArray(const JArray& other) : JObject(other) {
    for (const auto& item : other.items_)
        append(*item);
}

// Items are replaced only once every copy is made.
JArray& JArray::operator=(const JArray& other) {
    if (this != &other) {
        JArray copy(other);
        items_ = std::move(copy.items_);
    }
    return *this;
}

JArray::~JArray() = default;

const char* JArray::className() const {
    return "JArray";
}
JObject* JArray::clone() const {
    return new JArray(*this);
}

void JArray::append(const JObject& value) {
    // A clone that returns null is dropped, so size can be below the number of appends.
    std::unique_ptr<JObject> copy(value.clone());
    if (copy)
        items_.push_back(std::move(copy));
}

JObject* JArray::elementAt(int index) const {
    if (index < 0 || index >= size())
        return nullptr;
    return items_[static_cast<size_t>(index)].get();
}
