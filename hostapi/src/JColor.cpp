/*
 * Named fixed colours, and brightness steps that scale each part by 0.7: darker multiplies by it,
 * brighter divides by it.
 */
#include "hostapi/JColor.h"

// Constant-initialised, so module libraries may use them from their own static initializers.
const JColor JColor::black(0, 0, 0);
const JColor JColor::white(255, 255, 255);
const JColor JColor::gray(128, 128, 128);
const JColor JColor::lightGray(192, 192, 192);
const JColor JColor::darkGray(64, 64, 64);
const JColor JColor::red(255, 0, 0);
const JColor JColor::green(0, 255, 0);
const JColor JColor::blue(0, 0, 255);
const JColor JColor::yellow(255, 255, 0);
const JColor JColor::cyan(0, 255, 255);
const JColor JColor::magenta(255, 0, 255);
const JColor JColor::orange(255, 200, 0);

namespace {
constexpr double kFactor = 0.7;

// A part of 1 or 2 is raised to 3 first, or it would never grow (1/0.7 truncates to 1); 3/0.7 =
// 4.28 truncates to 4.
int lighter(int part) {
    if (part > 0 && part < 3)
        part = 3;
    return static_cast<int>(part / kFactor);
}
} // namespace

JColor JColor::brighter() const {
    // Black would stay black, so it starts from (3,3,3), which gives (4,4,4).
    if (r == 0 && g == 0 && b == 0)
        return JColor(3, 3, 3).brighter();
    return JColor(r == 0 ? 0 : lighter(r), g == 0 ? 0 : lighter(g), b == 0 ? 0 : lighter(b));
}

// Each part is truncated: 255 gives 178, and 1 gives 0.
JColor JColor::darker() const {
    return JColor(static_cast<int>(r * kFactor), static_cast<int>(g * kFactor),
                  static_cast<int>(b * kFactor));
}
