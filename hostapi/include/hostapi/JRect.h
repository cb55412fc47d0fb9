#pragma once

// An integer rectangle: top-left corner, width and height.
class JRect {
  public:
    constexpr JRect() = default;
    constexpr JRect(int x_, int y_, int width_, int height_) : x(x_), y(y_), width(width_), height(height_) {}
    bool operator==(const JRect&) const = default;

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
