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
    // The reason (an errno value) the first line that could not be written failed; 0 while every
    // line was written.
    int error() const { return error_; }

  private:
    std::FILE* out_;
    int error_ = 0;
};
