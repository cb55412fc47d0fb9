#pragma once

#include "JColor.h"

// A value travelling on a link. Each kind wraps either a variable of its own or a variable the
// caller hands in (a module's member), and gives a reference to it. The wrapped variable is
// written through a const wrapper too: the wrapper is only the way to reach it.
class JDataType {
  public:
    // The id of a link whose type is not given.
    static constexpr int id = 0;

    JDataType() = default;
    JDataType(const JDataType&) = delete;
    JDataType& operator=(const JDataType&) = delete;
    // Inline: a wrapper is made for every value pulled, and this saves a call into the host
    // library for each.
    virtual ~JDataType() = default;
    // The static id of the wrapper's kind.
    virtual int type() const = 0;
};
