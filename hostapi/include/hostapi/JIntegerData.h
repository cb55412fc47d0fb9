#pragma once

#include "JDataType.h"

// An integer on a link.
class JIntegerData : public JDataType {
  public:
    static constexpr int id = 1;
    static const JColor color;

    JIntegerData() : ref_(&own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JIntegerData(int& target) : ref_(&target) {}
    int type() const override { return id; }
    int& value() const { return *ref_; }
    operator int&() const { return *ref_; }

  private:
    int own_{};
    int* ref_;
};
