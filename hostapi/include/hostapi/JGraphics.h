#pragma once

#include "JColor.h"
#include "JRect.h"

#include <memory>
#include <string>
#include <vector>

// The host's drawing context. It records every call; copies share one recording, so a module
// drawing on the copy it was handed draws on the host's page. The recording can be written as SVG.
class JGraphics {
  public:
    enum class Op { setColor, drawLine, drawRect, fillRect, fill3DRect, drawText, drawString };
    struct Call {
        Op op = Op::setColor;
        JColor color; // the colour in effect for the call (the new one for setColor)
        int x = 0;
        int y = 0;
        int width = 0;    // second point's x for drawLine
        int height = 0;   // second point's y for drawLine
        int extra = 0;    // fill3DRect: bevel width in pixels
        std::string text; // drawText, drawString
    };

    JGraphics();

    void setJColor(const JColor& color);
    JColor getJColor() const;
    void drawLine(int x1, int y1, int x2, int y2);
    void drawRect(int x, int y, int width, int height);
    void fillRect(int x, int y, int width, int height);
    // A filled rectangle with a raised bevel of `depth` pixels (lighter top and left, darker
    // bottom and right edges); a depth of 0 or less draws no bevel.
    void fill3DRect(int x, int y, int width, int height, int depth);
    // text centred in rect (one line; line ends and other control characters are not shown).
    void drawText(const std::string& text, const JRect& rect);
    // text with its baseline starting at (x, y).
    void drawString(const std::string& text, int x, int y);

    const std::vector<Call>& calls() const;
    void clear();
    // The recording as an SVG document of the given size.
    std::string svg(int width, int height) const;
    // Writes svg(width, height) to path; false when the file cannot be written, with the reason in
    // error, and an earlier file there left as it was.
    bool writeSVG(const std::string& path, int width, int height, std::string& error) const;
    bool writeSVG(const std::string& path, int width, int height) const;

  private:
    void record(Op op, int x, int y, int width, int height, int extra = 0,
                const std::string& text = std::string());
    struct Recording {
        JColor color;
        std::vector<Call> calls;
    };
    std::shared_ptr<Recording> rec_;
};
