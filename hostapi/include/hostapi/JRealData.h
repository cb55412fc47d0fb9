#pragma once

#include "JDataType.h"

// A real number on a link.
class JRealData : public JDataType {
  public:
    static constexpr int id = 2;
    static const JColor color;

    JRealData() : ref_(&own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JRealData(double& target) : ref_(&target) {}
    int type() const override { return id; }
    double& value() const { return *ref_; }
    operator double&() const { return *ref_; }

  private:
    double own_{};
    double* ref_;
};
