#pragma once

#include "GpsOutput.h"

#include <string_view>

// Where the sentence reader announces its results: the module forwards these to the host.
class GpsSentenceSink {
  public:
    virtual ~GpsSentenceSink() = default;
    // A new value is held for this output.
    virtual void broadcast(GpsOutput output) = 0;
    // Echo of a received line (without its line end) while debugging is on.
    virtual void debug(std::string_view line) = 0;
};
