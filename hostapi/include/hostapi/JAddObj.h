#pragma once

#include "JModuleObj.h"

// The base class of every module class a library adds to the host.
class JAddObj : public JModuleObj {
  public:
    JAddObj() = default;
    JAddObj(const JAddObj&) = default;
    JAddObj& operator=(const JAddObj&) = default;

    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;
    const char* className() const override;
    JObject* clone() const override;
};
