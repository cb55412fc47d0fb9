#pragma once

#include <hostapi/JBlock.h>
#include <hostapi/JModuleObj.h>

#include <string>
#include <vector>

// modhost's driver: each output carries either an integer or raw bytes to one input of the module
// being run. send() stores the value and announces it.
class JSourceObj : public JModuleObj {
  public:
    // One output per entry: true for a bytes output, false for an integer output.
    explicit JSourceObj(const std::vector<bool>& bytesOutputs);
    const char* className() const override { return "JSourceObj"; }
    JObject* clone() const override { return new JSourceObj(*this); }
    int outputType(int index) override;
    void access(int output, JLinkObj& link, const JDataType& value) override;

    void sendInteger(int output, int value);
    void sendBytes(int output, const std::string& bytes);

  private:
    std::vector<bool> bytes_;
    std::vector<int> integers_;
    std::vector<JBlock> blocks_;
};
