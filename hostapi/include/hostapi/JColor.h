#pragma once

// An RGB colour, each part 0 to 255.
class JColor {
  public:
    constexpr JColor() = default;
    constexpr JColor(int red, int green, int blue) : r(clamp(red)), g(clamp(green)), b(clamp(blue)) {}

    // Lighter by the factor 1/0.7 per part; a part of 0 becomes 3 first so black lightens too.
    JColor brighter() const;
    // Darker by the factor 0.7 per part.
    JColor darker() const;
    bool operator==(const JColor&) const = default;

    static const JColor black;
    static const JColor white;
    static const JColor gray;
    static const JColor lightGray;
    static const JColor darkGray;
    static const JColor red;
    static const JColor green;
    static const JColor blue;
    static const JColor yellow;
    static const JColor cyan;
    static const JColor magenta;
    static const JColor orange;

    int r = 0;
    int g = 0;
    int b = 0;

  private:
    static constexpr int clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
};
