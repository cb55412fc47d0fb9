#pragma once

#include "JRect.h"

// The area being repainted. An empty region stands for "everything".
class JRegion {
  public:
    JRegion() = default;
    explicit JRegion(const JRect& bounds) : bounds_(bounds), empty_(false) {}
    bool isEmpty() const { return empty_; }
    const JRect& bounds() const { return bounds_; }

  private:
    JRect bounds_;
    bool empty_ = true;
};
