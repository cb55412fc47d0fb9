#pragma once

#include "JProperty.h"

// An integer property with the range an editor offers (lower to upper). The range is advice for
// the editor: the module receives whatever value it is handed.
class JIntegerProperty : public JProperty {
  public:
    JIntegerProperty(const JString& name, int value_, int lower_, int upper_)
        : JProperty(name), value(value_), lower(lower_), upper(upper_) {}
    const char* className() const override;
    JObject* clone() const override;

    int value;
    int lower;
    int upper;
};
