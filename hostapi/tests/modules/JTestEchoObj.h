#pragma once

#include <hostapi/hostapi.h>

// A small module for the host's tests: input 0 takes an integer, input 1 raw bytes; output 0
// gives the integer times `factor`, output 1 `prefix` followed by the last input as text, output
// 2 half the integer as a real. A negative scale is taken but not applied (the earlier one is
// kept), a mode outside its list is refused.
class JTestEchoObj : public JAddObj {
  public:
    JTestEchoObj();
    JTestEchoObj(const JTestEchoObj&) = default;

    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;
    const char* className() const override { return "JTestEchoObj"; }
    JObject* clone() const override { return new JTestEchoObj(*this); }
    void startup() override;
    void close() override;
    JArray getProperties() override;
    unsigned char updateProperty(JProperty& property) override;
    JString inputTag(int index) override;
    JString outputTag(int index) override;
    int inputType(int index) override;
    int outputType(int index) override;
    void draw(JGraphics g, int x, int y, int w, int h) override;
    void access(int output, JLinkObj& link, const JDataType& value) override;
    bool inputAllowed(int index) override { return inputSet(index).linkCount() == 0; }
    void engine(int input, JLinkObj& link) override;

  private:
    int value_ = 0;
    int factor_ = 2;
    double scale_ = 0.5;
    int mode_ = 0;
    JString prefix_ = "v=";
    JString file_;
    JString text_;
};
