/*
 * A test module with five inputs and no outputs. Whenever the host runs its engine for an input,
 * it pulls that link's current value using the type kind assigns to the index and appends
 * "input:value" to a vector the caller owns. Indexes 0 and 1 are strings, 2 is an integer and the
 * rest are reals. pull is static, so other code can read any output link in the same format.
 */
#pragma once

#include <hostapi/hostapi.h>

#include <cstdio>
#include <string>
#include <vector>

// Test sink module: five inputs of the GPS port's output kinds; every announcement is pulled
// and recorded as "input:value" (reals with 15 significant digits).
class RecorderObj : public JAddObj {
  public:
    // Stores a pointer, so clones share the caller's vector; that vector must outlive every copy.
    explicit RecorderObj(std::vector<std::string>& e) : events(&e) {
        inputCount = 5;
        outputCount = 0;
    }
    const char* className() const override { return "RecorderObj"; }
    JObject* clone() const override { return new RecorderObj(*this); }
    int inputType(int index) override { return kind(index); }

    static int kind(int index) {
        if (index < 2)
            return JStringData::id;
        return index == 2 ? JIntegerData::id : JRealData::id;
    }

    static std::string pull(JLinkObj& link, int index) {
        switch (kind(index)) {
        case JStringData::id: {
            JString text;
            link.access(JStringData(text));
            return text.str();
        }
        case JIntegerData::id: {
            // The sentinel values -12345 show up in the record when access writes nothing into the
            // target.
            int n = -12345;
            link.access(JIntegerData(n));
            return std::to_string(n);
        }
        default: {
            double d = -12345.0;
            link.access(JRealData(d));
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.15g", d);
            return buffer;
        }
        }
    }

    void engine(int input, JLinkObj& link) override {
        events->push_back(std::to_string(input) + ":" + pull(link, input));
    }

  private:
    std::vector<std::string>* events;
};
