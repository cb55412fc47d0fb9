#pragma once

#include "JBlock.h"
#include "JDataType.h"

// Raw bytes (as from a serial port) on a link.
class JBytesData : public JDataType {
  public:
    static constexpr int id = 4;
    static const JColor color;

    JBytesData() : ref_(&own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JBytesData(JBlock& target) : ref_(&target) {}
    int type() const override { return id; }
    JBlock& value() const { return *ref_; }
    operator JBlock&() const { return *ref_; }

  private:
    JBlock own_;
    JBlock* ref_;
};
