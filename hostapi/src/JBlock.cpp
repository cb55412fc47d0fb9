/*
 * Holds raw bytes, taken from a pointer and length, a string, or a JString's text.
 */
#include "hostapi/JBlock.h"

#include "hostapi/JString.h"

// A null pointer, or a size of zero or less, gives an empty block.
JBlock::JBlock(const char* data, int size) {
    if (data && size > 0)
        bytes_.assign(data, static_cast<size_t>(size));
}
JBlock::JBlock(const std::string& bytes) : bytes_(bytes) {}
JBlock::JBlock(const JString& text) : bytes_(text.str()) {}

const char* JBlock::className() const {
    return "JBlock";
}
JObject* JBlock::clone() const {
    return new JBlock(*this);
}
