#include "hostapi/JDictionary.h"

#include "ContentImpl.h"
#include "hostapi/JValue.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A saved state is a few keys; anything this large is not one.
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;

// Finds, in a text the parser refused, a number too large for it to hold (1e999), and the key of
// the object it is in, so that a message can name both.
class OverflowFinder {
  public:
    using Json = nlohmann::json;

    bool find(const std::string& text, std::string& key, std::string& number) {
        Json::sax_parse(text, this);
        key = key_;
        number = number_;
        return !number_.empty() && !key_.empty();
    }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) {
        keys_.emplace_back();
        return true;
    }
    bool key(Json::string_t& k) {
        keys_.back() = k;
        return true;
    }
    bool end_object() {
        keys_.pop_back();
        return true;
    }
    // The values of a list are named by the list's key.
    bool start_array(std::size_t) {
        keys_.push_back(keys_.empty() ? std::string() : keys_.back());
        return true;
    }
    bool end_array() {
        keys_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string& token, const Json::exception& e) {
        constexpr int kNumberOverflow = 406;
        if (e.id == kNumberOverflow && !keys_.empty()) {
            key_ = keys_.back();
            number_ = token;
        }
        return false;
    }

  private:
    std::vector<std::string> keys_;
    std::string key_, number_;
};
} // namespace

JDictionary::JDictionary() : impl_(std::make_unique<Impl>()) {}
JDictionary::~JDictionary() = default;

bool JDictionary::fromJson(const std::string& text) {
    impl_->object = OrderedJson::object();
    impl_->wrongKinds.clear();
    impl_->blocks.clear();
    OrderedJson parsed = OrderedJson::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    impl_->object = std::move(parsed);
    return true;
}

bool JDictionary::readFile(const std::string& path, std::string& className, std::string& error) {
    impl_->object = OrderedJson::object();
    impl_->wrongKinds.clear();
    impl_->blocks.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || size > kMaxFileSize) {
        error = path + " is not a saved module state";
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OrderedJson file = OrderedJson::parse(text, nullptr, false);
    std::string key, number;
    if (file.is_discarded() && OverflowFinder().find(text, key, number)) {
        error = path + ": key \"" + escapeText(key) + "\" holds " + escapeText(number) +
                ", a number out of range";
        return false;
    }
    if (file.is_discarded() || !file.is_object() || !file.contains("class") || !file["class"].is_string() ||
        !file.contains("content") || !file["content"].is_object()) {
        error = path + " is not a saved module state";
        return false;
    }
    className = file["class"].get<std::string>();
    impl_->object = std::move(file["content"]);
    return true;
}

bool JDictionary::contains(const char* key) const {
    return key && impl_->object.contains(key);
}

const std::vector<JDictionary::WrongKind>& JDictionary::wrongKinds() const {
    return impl_->wrongKinds;
}

void JDictionary::checkKept(const JOutputStream& written) {
    const OrderedJson& back = written.impl().object;
    for (const std::string& key : impl_->blocks) {
        const auto saved = back.find(key);
        const auto read = impl_->object.find(key);
        if (saved == back.end() || read == impl_->object.end() || *saved == *read ||
            savedKind(*saved) != "text")
            continue;
        const bool known = std::any_of(impl_->wrongKinds.begin(), impl_->wrongKinds.end(),
                                       [&key](const WrongKind& w) { return w.key == key; });
        if (!known)
            impl_->wrongKinds.push_back({key, "bytes", "text", std::string()});
    }
}
