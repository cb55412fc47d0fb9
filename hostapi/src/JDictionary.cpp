#include "hostapi/JDictionary.h"

#include "ContentImpl.h"
#include "hostapi/JValue.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A saved state is a few keys; anything this large is not one.
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;

// Reads, beside the parser, what it does not keep of a saved record: each number that the record
// holds directly, as the file wrote it (1e10, 2.50), for messages that show it so; and in a text
// the parser refused, a number too large for it to hold (1e999) with the key of the object it is
// in, so that a message can name both.
class NumberTexts {
  public:
    using Json = nlohmann::json;

    // record: the keys that lead to the record from the top of the text.
    explicit NumberTexts(std::vector<std::string> record) : record_(std::move(record)) {}

    void read(const std::string& text) { Json::sax_parse(text, this); }
    std::map<std::string, std::string>& texts() { return texts_; }
    // The number too large to hold and its key, when that is why the parse failed.
    bool overflow(std::string& key, std::string& number) const {
        key = overflowKey_;
        number = overflowNumber_;
        return !number.empty() && !key.empty();
    }

    bool null() { return value(nullptr); }
    bool boolean(bool) { return value(nullptr); }
    bool number_integer(Json::number_integer_t) { return value(nullptr); }
    bool number_unsigned(Json::number_unsigned_t) { return value(nullptr); }
    bool number_float(Json::number_float_t, const Json::string_t& text) { return value(&text); }
    bool string(Json::string_t&) { return value(nullptr); }
    bool binary(Json::binary_t&) { return value(nullptr); }
    bool start_object(std::size_t) {
        value(nullptr);
        frames_.push_back({true, std::string()});
        return true;
    }
    bool key(Json::string_t& k) {
        frames_.back().key = k;
        return true;
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    // The values of a list are named by the list's key.
    bool start_array(std::size_t) {
        value(nullptr);
        frames_.push_back({false, frames_.empty() ? std::string() : frames_.back().key});
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string& token, const Json::exception& e) {
        constexpr int kNumberOverflow = 406;
        if (e.id == kNumberOverflow && !frames_.empty()) {
            overflowKey_ = frames_.back().key;
            overflowNumber_ = token;
        }
        return false;
    }

  private:
    struct Frame {
        bool object;
        std::string key;
    };

    // Keeps the text of a number the record holds directly; a later value under the same key
    // replaces it, as it does in the parsed record.
    bool value(const std::string* text) {
        if (frames_.size() != record_.size() + 1 || !frames_.back().object)
            return true;
        for (size_t i = 0; i < record_.size(); ++i)
            if (!frames_[i].object || frames_[i].key != record_[i])
                return true;
        if (text)
            texts_[frames_.back().key] = *text;
        else
            texts_.erase(frames_.back().key);
        return true;
    }

    std::vector<std::string> record_;
    std::vector<Frame> frames_;
    std::map<std::string, std::string> texts_;
    std::string overflowKey_, overflowNumber_;
};

// The texts of the numbers that record, parsed from text, holds directly; read again only when the
// record holds a number the parser would write otherwise (a fraction, or a whole number too large
// for it). at: the keys that lead to the record from the top of the text.
std::map<std::string, std::string> numberTextsOf(const OrderedJson& record, const std::string& text,
                                                 std::vector<std::string> at) {
    if (std::none_of(record.begin(), record.end(), [](const OrderedJson& v) { return v.is_number_float(); }))
        return {};
    NumberTexts numbers(std::move(at));
    numbers.read(text);
    return std::move(numbers.texts());
}

void clear(JDictionary::Impl& record) {
    record.object = OrderedJson::object();
    record.wrongKinds.clear();
    record.blocks.clear();
    record.numberTexts.clear();
}
} // namespace

JDictionary::JDictionary() : impl_(std::make_unique<Impl>()) {}
JDictionary::~JDictionary() = default;

bool JDictionary::fromJson(const std::string& text) {
    clear(*impl_);
    OrderedJson parsed = OrderedJson::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    impl_->numberTexts = numberTextsOf(parsed, text, {});
    impl_->object = std::move(parsed);
    return true;
}

bool JDictionary::readFile(const std::string& path, std::string& className, std::string& error) {
    clear(*impl_);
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
    if (file.is_discarded()) {
        NumberTexts numbers({});
        numbers.read(text);
        std::string key, number;
        if (numbers.overflow(key, number)) {
            error = path + ": key \"" + escapeText(key) + "\" holds " + escapeText(number) +
                    ", a number out of range";
            return false;
        }
    }
    if (file.is_discarded() || !file.is_object() || !file.contains("class") || !file["class"].is_string() ||
        !file.contains("content") || !file["content"].is_object()) {
        error = path + " is not a saved module state";
        return false;
    }
    className = file["class"].get<std::string>();
    impl_->numberTexts = numberTextsOf(file["content"], text, {"content"});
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
