#pragma once

#include <string_view>

// Where the sentence reader announces its results: the module forwards these to the host.
class GpsSentenceSink {
  public:
    virtual ~GpsSentenceSink() = default;
    // A new value is held for this output (0 latitude text, 1 longitude text, 2 satellites,
    // 3 latitude degrees, 4 longitude degrees).
    virtual void broadcast(int output) = 0;
    // Echo of a received line (without its line end) while debugging is on.
    virtual void debug(std::string_view line) = 0;
};
