#pragma once

// The JSON behind JOutputStream and JDictionary (kept out of the public headers).

#include "hostapi/JDictionary.h"
#include "hostapi/JObject.h"
#include "hostapi/JOutputStream.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using OrderedJson = nlohmann::ordered_json;

struct JOutputStream::Impl {
    OrderedJson object = OrderedJson::object();
};

struct JDictionary::Impl {
    OrderedJson object = OrderedJson::object();
    // Objects handed out by JObject::getObject; they live as long as the record.
    std::vector<std::unique_ptr<JObject>> handedOut;
    std::vector<JDictionary::WrongKind> wrongKinds;
    // Keys that JObject::getObject answered with a block.
    std::vector<std::string> blocks;
    // The numbers the record holds directly that the parser would write otherwise (1e10), as the
    // text wrote them, by key.
    std::map<std::string, std::string> numberTexts;
};

// What a saved value is, in words: "text", "bytes", "a list", "an object", "an object of class
// NAME", or the number or true/false itself.
std::string savedKind(const OrderedJson& value);

// Text that is valid UTF-8 is kept as a JSON string; other bytes as {"class": cls, "bytes": [...]}.
OrderedJson bytesToJson(const std::string& bytes, const char* cls);
