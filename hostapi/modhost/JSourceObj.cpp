/*
 * Keeps the latest value of each output, either an integer or a byte block, and hands it to any
 * linked input that pulls it. Each send stores the value before broadcasting, so a pull made
 * during the broadcast reads the new value.
 */
#include "JSourceObj.h"

#include <hostapi/JBytesData.h>
#include <hostapi/JIntegerData.h>

JSourceObj::JSourceObj(const std::vector<bool>& bytesOutputs)
    : bytes_(bytesOutputs), integers_(bytesOutputs.size(), 0), blocks_(bytesOutputs.size()) {
    outputCount = static_cast<int>(bytesOutputs.size());
}

// A bad index reports the integer kind.
int JSourceObj::outputType(int index) {
    if (index >= 0 && index < outputCount && bytes_[index])
        return JBytesData::id;
    return JIntegerData::id;
}

// A bad index, or storage of the other kind, leaves value untouched.
void JSourceObj::access(int output, JLinkObj&, const JDataType& value) {
    if (output < 0 || output >= outputCount)
        return;
    if (bytes_[output] && value.type() == JBytesData::id)
        static_cast<const JBytesData&>(value).value() = blocks_[output];
    else if (!bytes_[output] && value.type() == JIntegerData::id)
        static_cast<const JIntegerData&>(value).value() = integers_[output];
}

void JSourceObj::sendInteger(int output, int value) {
    if (output < 0 || output >= outputCount)
        return;
    integers_[output] = value;
    broadcast(output);
}

void JSourceObj::sendBytes(int output, const std::string& bytes) {
    if (output < 0 || output >= outputCount)
        return;
    blocks_[output].bytes().assign(bytes); // in the storage the last chunk left
    broadcast(output);
}
