#pragma once

#include <hostapi/hostapi.h>

// Tick command module: every value on the "tick" input copies the command text to "result";
// a non-zero tick announces it. The library exports this class and nothing else.
class __attribute__((visibility("default"))) JZellTimeCommandObj : public JAddObj {
  public:
    JZellTimeCommandObj();
    // Defined in the library, so that both are exported with the class.
    JZellTimeCommandObj(const JZellTimeCommandObj& other);
    JZellTimeCommandObj& operator=(const JZellTimeCommandObj& other);
    ~JZellTimeCommandObj() override;

    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;
    const char* className() const override;
    JObject* clone() const override;
    JArray getProperties() override;
    unsigned char updateProperty(JProperty& property) override;
    JString inputTag(int index) override;
    JString outputTag(int index) override;
    int outputType(int index) override;
    void draw(JGraphics g, int x, int y, int width, int height) override;
    void access(int output, JLinkObj& link, const JDataType& value) override;
    bool inputAllowed(int index) override;
    JFRect inputArea(int index) override;
    JFRect outputArea(int index) override;
    int inputFace(int index) override;
    int outputFace(int index) override;
    JFPoint inputPoint(int index, JLinkObj& link) override;
    JFPoint outputPoint(int index, JLinkObj& link) override;
    void engine(int input, JLinkObj& link) override;

    int tickValue = 0;
    JString command;
    JString result;
};
