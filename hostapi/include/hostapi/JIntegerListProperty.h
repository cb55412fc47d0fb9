#pragma once

#include "JArray.h"
#include "JProperty.h"

// A choice among texts: `value` is the index of the chosen entry of `list` (a list of JString).
class JIntegerListProperty : public JProperty {
  public:
    JIntegerListProperty(const JString& name, int value_, const JArray& list_)
        : JProperty(name), value(value_), list(list_) {}
    const char* className() const override;
    JObject* clone() const override;

    int value;
    JArray list;
};
