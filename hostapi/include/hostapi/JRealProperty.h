#pragma once

#include "JProperty.h"

// A real-number property. An editor shows it with `width` characters in all and `decimals`
// digits after the point.
class JRealProperty : public JProperty {
  public:
    JRealProperty(const JString& name, double value_, int width_, int decimals_)
        : JProperty(name), value(value_), width(width_), decimals(decimals_) {}
    const char* className() const override;
    JObject* clone() const override;

    double value;
    int width;
    int decimals;
};
