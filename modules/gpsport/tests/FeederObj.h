/*
 * Test source module: send and sendInteger store a value and broadcast its output. access copies
 * the stored value into the host's data only when the requested type matches that output.
 */
#pragma once

#include <hostapi/hostapi.h>

#include <string>

// Test source module: output 0 gives raw bytes, output 1 an integer, each announced on demand.
class FeederObj : public JAddObj {
  public:
    FeederObj() {
        inputCount = 0;
        outputCount = 2;
    }
    const char* className() const override { return "FeederObj"; }
    JObject* clone() const override { return new FeederObj(*this); }
    int outputType(int index) override { return index == 0 ? JBytesData::id : JIntegerData::id; }

    void send(const std::string& bytes) {
        block = JBlock(bytes);
        broadcast(0);
    }
    void sendInteger(int value) {
        integer = value;
        broadcast(1);
    }

    // A mismatched output and type pair leaves the value untouched; for example, asking output 0
    // for an integer writes nothing.
    void access(int output, JLinkObj&, const JDataType& value) override {
        if (output == 0 && value.type() == JBytesData::id)
            static_cast<const JBytesData&>(value).value() = block;
        else if (output == 1 && value.type() == JIntegerData::id)
            static_cast<const JIntegerData&>(value).value() = integer;
    }

  private:
    JBlock block;
    int integer = 0;
};
