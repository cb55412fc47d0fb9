#pragma once

#include "JFRect.h"
#include "JGraphics.h"
#include "JRect.h"
#include "JRegion.h"

// Something the host shows on its page: a rectangle (x, y, width, height, inherited) that is
// started, reset, closed and painted.
class JViewObj : public JFRect {
  public:
    JViewObj();
    // A copy takes the rectangle; it is not started.
    JViewObj(const JViewObj& other) : JFRect(other) {}
    JViewObj& operator=(const JViewObj& other) {
        JFRect::operator=(other);
        return *this;
    }

    const char* className() const override;
    JObject* clone() const override;

    // Life cycle: startup after making the instance, close before deleting it; reset between.
    // Overrides call the base first.
    virtual void startup();
    virtual void reset();
    virtual void close();
    // The rectangle on the page, moved by (dx, dy) and then scaled, rounded to whole pixels.
    virtual JRect getIExtent(double dx, double dy, double scale);
    // Paints the object moved by (dx, dy) and scaled. Overrides call the base first.
    virtual void paint(JGraphics g, double dx, double dy, JRegion& clip, double scale);

    bool isStarted() const { return started_; }

  private:
    bool started_ = false;
};
