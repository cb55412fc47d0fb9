#pragma once

#include <hostapi/JModuleObj.h>

#include <cstdio>

// modhost's sink: input i is linked to output i of the module being run; every value announced
// there is pulled and printed as one line "tag = value", flushed at once.
class JPrintObj : public JModuleObj {
  public:
    JPrintObj(int inputs, std::FILE* out);
    const char* className() const override { return "JPrintObj"; }
    JObject* clone() const override { return new JPrintObj(*this); }
    void engine(int input, JLinkObj& link) override;
    // False once a line could not be written.
    bool good() const { return good_; }

  private:
    std::FILE* out_;
    bool good_ = true;
};
