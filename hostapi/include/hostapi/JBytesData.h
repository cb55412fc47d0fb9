#pragma once

#include "JBlock.h"
#include "JDataType.h"

#include <optional>

// Raw bytes (as from a serial port) on a link.
class JBytesData : public JDataType {
  public:
    static constexpr int id = 4;
    static const JColor color;

    JBytesData() : own_(std::in_place), ref_(&*own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JBytesData(JBlock& target) : ref_(&target) {}
    int type() const override { return id; }
    JBlock& value() const { return *ref_; }
    operator JBlock&() const { return *ref_; }

  private:
    // Made only by the default constructor: a wrapper of the caller's variable is made for every
    // value pulled and should cost no JBlock of its own.
    std::optional<JBlock> own_;
    JBlock* ref_;
};
