#pragma once

#include "JFPoint.h"

// A rectangle in the host's (double) drawing coordinates: top-left corner (x, y), width, height.
class JFRect : public JFPoint {
  public:
    JFRect() = default;
    JFRect(double x_, double y_, double width_, double height_)
        : JFPoint(x_, y_), width(width_), height(height_) {}
    const char* className() const override;
    JObject* clone() const override;

    double width = 0.0;
    double height = 0.0;
};
