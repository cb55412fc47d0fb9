#pragma once

#include <cmath>

// A drawing coordinate rounded to whole pixels; values that are not finite or far off the page are
// held at a bound, so a module's odd geometry never turns into undefined conversions.
inline int toPixel(double v) {
    if (!std::isfinite(v))
        return 0;
    if (v > 1e9)
        return 1000000000;
    if (v < -1e9)
        return -1000000000;
    return static_cast<int>(std::lround(v));
}
