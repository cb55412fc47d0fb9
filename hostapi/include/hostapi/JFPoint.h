#pragma once

#include "JObject.h"

// A point in the host's (double) drawing coordinates.
class JFPoint : public JObject {
  public:
    JFPoint() = default;
    JFPoint(double x_, double y_) : x(x_), y(y_) {}
    const char* className() const override;
    JObject* clone() const override;

    double x = 0.0;
    double y = 0.0;
};
