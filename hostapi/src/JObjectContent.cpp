// Keyed persistence of JObject: the static put and get operations.
#include "ContentImpl.h"
#include "Utf8.h"
#include "hostapi/JBlock.h"
#include "hostapi/JString.h"

#include <cmath>
#include <limits>

// Valid UTF-8 text is saved as a plain JSON string. Other text and every block become a class and
// a list of bytes as numbers 0 to 255, so a JBlock holding "ab" is saved with bytes [97,98].
OrderedJson bytesToJson(const std::string& bytes, const char* cls) {
    if (std::string(cls) == "JString" && isValidUtf8(bytes))
        return bytes;
    OrderedJson list = OrderedJson::array();
    for (char c : bytes)
        list.push_back(static_cast<unsigned char>(c));
    return OrderedJson{{"class", cls}, {"bytes", std::move(list)}};
}

namespace {
// The bytes of {"class": ..., "bytes": [...]}, or false when the value has not that form.
bool jsonToBytes(const OrderedJson& value, std::string& cls, std::string& bytes) {
    if (!value.is_object() || !value.contains("class") || !value["class"].is_string() ||
        !value.contains("bytes") || !value["bytes"].is_array())
        return false;
    cls = value["class"].get<std::string>();
    bytes.clear();
    for (const auto& b : value["bytes"]) {
        // A single entry that is not an unsigned number up to 255 rejects the whole value, e.g. -1
        // or 300.
        if (!b.is_number_unsigned() || b.get<unsigned long long>() > 255)
            return false;
        bytes.push_back(static_cast<char>(b.get<unsigned long long>()));
    }
    return true;
}

// The class of a saved object ({"class": ..., "bytes": [...]} or {"class": ..., "content": ...}),
// or false when the value is not one.
bool savedClass(const OrderedJson& value, std::string& cls) {
    // Either bytes or content marks a saved object, and the class name must be a string.
    if (!value.is_object() || !value.contains("class") || !value["class"].is_string() ||
        !(value.contains("bytes") || value.contains("content")))
        return false;
    cls = value["class"].get<std::string>();
    return true;
}

void wrongKind(JDictionary& in, const char* key, const OrderedJson& value, const char* wanted,
               std::string range = std::string()) {
    // A number is named as the file wrote it.
    const auto& written = in.impl().numberTexts;
    // Only numbers are looked up among the written texts; everything else is described by
    // savedKind.
    const auto text = value.is_number() ? written.find(key) : written.end();
    in.impl().wrongKinds.push_back(
        {key, text != written.end() ? text->second : savedKind(value), wanted, std::move(range)});
}

// A null key and a key not present both give null, which the getters treat as taking the default.
const OrderedJson* lookUp(JDictionary& in, const char* key) {
    if (!key)
        return nullptr;
    auto& object = in.impl().object;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

std::string savedKind(const OrderedJson& value) {
    if (value.is_string())
        return "text";
    // Numbers and booleans are named by their own JSON text, e.g. 42 or true.
    if (value.is_number() || value.is_boolean())
        return value.dump();
    if (value.is_array())
        return "a list";
    std::string cls, bytes;
    // A JString or JBlock saved as bytes is named by what it holds; any other class, and values
    // with content, are named by their class.
    if (jsonToBytes(value, cls, bytes) && (cls == "JString" || cls == "JBlock"))
        return cls == "JBlock" ? "bytes" : "text";
    if (savedClass(value, cls))
        return "an object of class " + cls;
    return "an object";
}

void JObject::putObject(JOutputStream& out, const char* key, const JObject& value) {
    if (!key)
        return;
    auto& object = out.impl().object;
    // Texts and blocks are stored as their bytes. Any other object becomes a class entry, itself
    // saved as a JString, plus its content.
    if (auto* text = dynamic_cast<const JString*>(&value)) {
        object[key] = bytesToJson(text->str(), "JString");
    } else if (auto* block = dynamic_cast<const JBlock*>(&value)) {
        object[key] = bytesToJson(block->bytes(), "JBlock");
    } else {
        // Written through a copy: writeContent is not a const operation.
        OrderedJson entry = {{"class", bytesToJson(value.className() ? value.className() : "", "JString")}};
        std::unique_ptr<JObject> copy(value.clone());
        // When clone gives null, the entry is saved with its class only and no content.
        if (copy) {
            JOutputStream inner;
            copy->writeContent(inner);
            entry["content"] = inner.impl().object;
        }
        object[key] = std::move(entry);
    }
}

void JObject::putInteger(JOutputStream& out, const char* key, int value) {
    // A later put under the same key replaces the earlier value; a null key writes nothing.
    if (key)
        out.impl().object[key] = value;
}

void JObject::putDouble(JOutputStream& out, const char* key, double value) {
    if (key)
        out.impl().object[key] = value; // NaN and infinities are saved as null and read as absent
}

JObject* JObject::getObject(JDictionary& in, const char* key) {
    const OrderedJson* value = lookUp(in, key);
    // JSON null reads as absent: null is returned with no wrong-kind report.
    if (!value || value->is_null())
        return nullptr;
    std::unique_ptr<JObject> object;
    std::string cls, bytes;
    if (value->is_string()) {
        // A plain string and a JString byte list both rebuild a JString.
        object = std::make_unique<JString>(value->get<std::string>());
    } else if (jsonToBytes(*value, cls, bytes)) {
        if (cls == "JString") {
            object = std::make_unique<JString>(bytes);
        } else if (cls == "JBlock") {
            object = std::make_unique<JBlock>(bytes);
            // A module that reads text drops it; JDictionary::checkKept tells.
            in.impl().blocks.push_back(key);
        }
    }
    if (!object) {
        // Texts and blocks are all the objects this host rebuilds; anything else would be lost.
        wrongKind(in, key, *value, "text");
        return nullptr;
    }
    // The dictionary keeps ownership of every object it hands out, so the caller must not delete
    // the returned pointer.
    in.impl().handedOut.push_back(std::move(object));
    return in.impl().handedOut.back().get();
}

int JObject::getInteger(JDictionary& in, const char* key, int value) {
    const OrderedJson* v = lookUp(in, key);
    if (!v || v->is_null()) // NaN and infinities are saved as null
        return value;
    constexpr int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    bool whole = false;
    // Signed, unsigned and float numbers each convert only when whole and within int. For example,
    // 3.0 gives 3. The value 3000000000 is reported with the range -2147483648 to 2147483647, and
    // 2.5 is reported without one.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        auto n = v->get<long long>();
        if (n >= low && n <= high)
            return static_cast<int>(n);
        whole = true;
    } else if (v->is_number_unsigned()) {
        auto n = v->get<unsigned long long>();
        if (n <= static_cast<unsigned long long>(high))
            return static_cast<int>(n);
        whole = true;
    } else if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= low && d <= high)
            return static_cast<int>(d);
        // Only a finite whole value that is out of range gets the int range added to its report.
        whole = std::isfinite(d) && d == std::trunc(d);
    }
    wrongKind(in, key, *v, "a whole number",
              whole ? std::to_string(low) + " to " + std::to_string(high) : std::string());
    return value;
}

double JObject::getDouble(JDictionary& in, const char* key, double value) {
    const OrderedJson* v = lookUp(in, key);
    if (!v || v->is_null()) // NaN and infinities are saved as null
        return value;
    // Any JSON number is accepted, including whole numbers written by putInteger.
    if (!v->is_number()) {
        wrongKind(in, key, *v, "a number");
        return value;
    }
    return v->get<double>();
}
