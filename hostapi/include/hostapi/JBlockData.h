#pragma once

#include "JBlock.h"
#include "JDataType.h"

// A byte block on a link.
class JBlockData : public JDataType {
  public:
    static constexpr int id = 5;
    static const JColor color;

    JBlockData() : ref_(&own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JBlockData(JBlock& target) : ref_(&target) {}
    int type() const override { return id; }
    JBlock& value() const { return *ref_; }
    operator JBlock&() const { return *ref_; }

  private:
    JBlock own_;
    JBlock* ref_;
};
