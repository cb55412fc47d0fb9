#pragma once

#include "JDataType.h"
#include "JString.h"

// A text on a link.
class JStringData : public JDataType {
  public:
    static constexpr int id = 3;
    static const JColor color;

    JStringData() : ref_(&own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JStringData(JString& target) : ref_(&target) {}
    int type() const override { return id; }
    JString& value() const { return *ref_; }
    operator JString&() const { return *ref_; }

  private:
    JString own_;
    JString* ref_;
};
