#include "hostapi/JDictionary.h"

#include "ContentImpl.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {
// A saved state is a few keys; anything this large is not one.
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;
} // namespace

JDictionary::JDictionary() : impl_(std::make_unique<Impl>()) {}
JDictionary::~JDictionary() = default;

bool JDictionary::fromJson(const std::string& text) {
    impl_->object = OrderedJson::object();
    impl_->wrongKinds.clear();
    OrderedJson parsed = OrderedJson::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    impl_->object = std::move(parsed);
    return true;
}

bool JDictionary::readFile(const std::string& path, std::string& className, std::string& error) {
    impl_->object = OrderedJson::object();
    impl_->wrongKinds.clear();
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
