#pragma once

#include "JDataType.h"
#include "JString.h"

#include <optional>

// A text on a link.
class JStringData : public JDataType {
  public:
    static constexpr int id = 3;
    static const JColor color;

    JStringData() : own_(std::in_place), ref_(&*own_) {}
    // Wraps the caller's variable; the wrapper reads and writes it.
    explicit JStringData(JString& target) : ref_(&target) {}
    int type() const override { return id; }
    JString& value() const { return *ref_; }
    operator JString&() const { return *ref_; }

  private:
    // Made only by the default constructor: a wrapper of the caller's variable is made for every
    // value pulled and should cost no JString of its own.
    std::optional<JString> own_;
    JString* ref_;
};
