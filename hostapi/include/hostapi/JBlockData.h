#pragma once

#include "JBlock.h"
#include "JDataType.h"

#include <optional>

// A byte block on a link.
class JBlockData : public JDataType {
  public:
    static constexpr int id = 5;
    static const JColor color;

    JBlockData() : own_(std::in_place), ref_(&*own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JBlockData(JBlock& target) : ref_(&target) {}
    int type() const override { return id; }
    JBlock& value() const { return *ref_; }
    operator JBlock&() const { return *ref_; }

  private:
    // Made only by the default constructor: a wrapper of the caller's variable is made for every
    // value pulled and should cost no JBlock of its own.
    std::optional<JBlock> own_;
    JBlock* ref_;
};
