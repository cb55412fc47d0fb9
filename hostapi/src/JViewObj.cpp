/*
 * A view object that starts as a 120 by 80 rectangle at the origin. startup and close set and
 * clear a started flag, while reset and paint do nothing. getIExtent offsets, scales and rounds
 * the rectangle to pixels through toPixel.
 */
#include "hostapi/JViewObj.h"

#include "Pixels.h"

namespace {
constexpr double kDefaultWidth = 120.0;
constexpr double kDefaultHeight = 80.0;
} // namespace

JViewObj::JViewObj() : JFRect(0.0, 0.0, kDefaultWidth, kDefaultHeight) {}

const char* JViewObj::className() const {
    return "JViewObj";
}
JObject* JViewObj::clone() const {
    return new JViewObj(*this);
}

void JViewObj::startup() {
    started_ = true;
}
void JViewObj::reset() {}
void JViewObj::close() {
    started_ = false;
}

// The offset applies before scaling: x 10, dx 5 and scale 2 give a left edge of 30.
JRect JViewObj::getIExtent(double dx, double dy, double scale) {
    return JRect(toPixel((x + dx) * scale), toPixel((y + dy) * scale), toPixel(width * scale),
                 toPixel(height * scale));
}

void JViewObj::paint(JGraphics, double, double, JRegion&, double) {}
