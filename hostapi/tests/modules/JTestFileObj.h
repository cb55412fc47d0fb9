#pragma once

#include <hostapi/hostapi.h>

// A module for the host's tests with one file property, "data file", that it keeps only when the
// file loads (opens and holds at least one byte), as a module that reads its configuration from a
// file does. A saved name is stored as it is and loaded at the start, which clears a name that
// does not load.
class JTestFileObj : public JAddObj {
  public:
    JTestFileObj() = default;
    JTestFileObj(const JTestFileObj&) = default;

    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;
    const char* className() const override { return "JTestFileObj"; }
    JObject* clone() const override { return new JTestFileObj(*this); }
    void startup() override;
    JArray getProperties() override;
    unsigned char updateProperty(JProperty& property) override;

  private:
    static bool loads(const JString& file);

    JString file_;
};
