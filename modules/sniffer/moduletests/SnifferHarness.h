#pragma once
// What the module tests share: the module library loaded the way the host loads it, a private
// folder for node and port files, a module that drives the sniffer's two inputs and a module that
// records every value it pulls from the sniffer's outputs.

#include "TempFolder.h"
#include "hostapi/JModuleHost.h"
#include "hostapi/JModuleLibrary.h"
#include "hostapi/JRegistry.h"
#include "hostapi/JValue.h"
#include "hostapi/hostapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* snifferClass = "JKRN_packet_sniffer";

// Loads the module library once per process; the names it registered on that first load.
inline const std::vector<std::string>& loadSnifferLibrary() {
    static const std::vector<std::string> added = [] {
        std::vector<std::string> names;
        std::string error;
        if (!JModuleLibrary::load(SNIFFER_LIBRARY, names, error)) {
            ADD_FAILURE() << "cannot load " << SNIFFER_LIBRARY << ": " << error;
        }
        return names;
    }();
    return added;
}

// Node file text for the ids first, first + 1, ... (count lines).
inline std::string nodeLines(int first, int count) {
    std::string text = "# id name\n";
    for (int i = 0; i < count; ++i) {
        text += std::to_string(first + i) + " node" + std::to_string(i) + "\n";
    }
    return text;
}

// Two integer outputs that feed the sniffer's "clock" (0) and "on off" (1) inputs.
class InputDriver : public JAddObj {
  public:
    InputDriver() { outputCount = 2; }
    const char* className() const override { return "InputDriver"; }
    JObject* clone() const override { return new InputDriver(*this); }
    void access(int output, JLinkObj&, const JDataType& value) override {
        if (output >= 0 && output < 2 && value.type() == JIntegerData::id) {
            static_cast<const JIntegerData&>(value).value() = values_[output];
        }
    }
    void deliver(int output, int value) {
        values_[output] = value;
        broadcast(output);
    }
    void clock(int value) { deliver(0, value); }
    void onOff(int value) { deliver(1, value); }

  private:
    int values_[2] = {0, 0};
};

// One input per sniffer output (inputs take the output's kind); keeps the last value pulled on
// each input and counts the announcements.
class OutputRecorder : public JAddObj {
  public:
    explicit OutputRecorder(int inputs, std::vector<int> types)
        : types_(std::move(types)), last_(static_cast<size_t>(inputs)) {
        inputCount = inputs;
    }
    const char* className() const override { return "OutputRecorder"; }
    JObject* clone() const override { return nullptr; } // never registered
    int inputType(int index) override {
        return index >= 0 && index < static_cast<int>(types_.size()) ? types_[static_cast<size_t>(index)]
                                                                     : JIntegerData::id;
    }
    void engine(int input, JLinkObj& link) override {
        ++announcements;
        if (input < 0 || input >= inputCount) {
            return;
        }
        std::unique_ptr<JDataType> value = makeValue(inputType(input));
        link.access(*value);
        last_[static_cast<size_t>(input)] = std::move(value);
    }
    // The last value pulled on input, or null when none came.
    const JDataType* last(int input) const { return last_[static_cast<size_t>(input)].get(); }
    int integer(int input) const {
        const JDataType* v = last(input);
        return v && v->type() == JIntegerData::id ? static_cast<const JIntegerData*>(v)->value() : -99999;
    }
    double real(int input) const {
        const JDataType* v = last(input);
        return v && v->type() == JRealData::id ? static_cast<const JRealData*>(v)->value() : -99999.0;
    }
    void forget() {
        for (auto& v : last_) {
            v.reset();
        }
        announcements = 0;
    }

    int announcements = 0;

  private:
    std::vector<int> types_;
    std::vector<std::unique_ptr<JDataType>> last_;
};

// A started sniffer with a driver on both inputs and a recorder on every output.
class SnifferRig {
  public:
    SnifferRig() {
        loadSnifferLibrary();
        std::string error;
        sniffer = host.create(snifferClass, error);
        EXPECT_NE(sniffer, nullptr) << error;
        driver = static_cast<InputDriver*>(host.adopt(std::make_unique<InputDriver>()));
        host.link(*driver, 0, *sniffer, 0);
        host.link(*driver, 1, *sniffer, 1);
    }

    // Applies a property through the host's property list, as an editor would.
    template <class Property, class Value> unsigned char set(const std::string& name, const Value& value) {
        JArray list = sniffer->getProperties();
        for (int i = 0; i < list.size(); ++i) {
            auto* p = dynamic_cast<Property*>(list.elementAt(i));
            if (p && p->getName() == name.c_str()) {
                p->value = value;
                return sniffer->updateProperty(*p);
            }
        }
        ADD_FAILURE() << "no property " << name;
        return 0;
    }
    unsigned char setFile(const std::string& name, const std::string& path) {
        return set<JFileProperty>(name, JString(path));
    }

    void start() { host.startup(*sniffer); }

    // Links a new recorder to every output the sniffer has now.
    OutputRecorder& record() {
        std::vector<int> types;
        for (int o = 0; o < sniffer->outputCount; ++o) {
            types.push_back(sniffer->outputType(o));
        }
        recorder = static_cast<OutputRecorder*>(
            host.adopt(std::make_unique<OutputRecorder>(sniffer->outputCount, std::move(types))));
        for (int o = 0; o < sniffer->outputCount; ++o) {
            EXPECT_NE(host.link(*sniffer, o, *recorder, o), nullptr);
        }
        return *recorder;
    }

    // Rising edges are counted by what they announce: every node slot's six outputs.
    int announcementsOfOneClock(int value) {
        recorder->announcements = 0;
        driver->clock(value);
        return recorder->announcements;
    }

    JModuleHost host;
    JModuleObj* sniffer = nullptr;
    InputDriver* driver = nullptr;
    OutputRecorder* recorder = nullptr;
};
