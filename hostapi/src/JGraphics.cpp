/*
 * Records drawing calls into a recording and later renders them as an SVG document. Each draw
 * method goes through record, which snapshots the current color into a Call and appends it to the
 * recording's list. setJColor changes that color and also records a setColor entry that draws
 * nothing. svg replays the calls in order over a white background, clamping negative sizes to zero
 * and escaping text through xmlText. writeSVG hands the finished text to fileReplace::write.
 */
#include "hostapi/JGraphics.h"

#include "Utf8.h"
#include "hostapi/FileReplace.h"

#include <cstdio>
#include <locale>
#include <sstream>

namespace {
// Each component becomes two lowercase hex digits, e.g. r=255 g=0 b=16 gives #ff0010.
std::string colorText(const JColor& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// XML-safe text: markup characters escaped, control characters dropped, bytes that do not form
// UTF-8 shown as the replacement character.
std::string xmlText(const std::string& text) {
    std::string out;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        // ASCII bytes are handled one at a time: the five markup characters become entities, and
        // bytes below 0x20 and DEL are dropped, so a tab or newline vanishes from the output.
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (c >= 0x20 && c != 0x7F)
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF are no XML characters.
        unsigned cp = 0;
        // A zero length is treated as bytes that do not form UTF-8.
        const size_t len = utf8Sequence(text, i, cp);
        const bool ok = len != 0 && cp != 0xFFFE && cp != 0xFFFF;
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            // Only one byte is skipped, so each bad byte gets its own replacement; e.g. a lone
            // 0xC3 followed by 'a' gives &#xFFFD;a.
            out += "&#xFFFD;";
            ++i;
        }
    }
    return out;
}

// Widths and heights below zero draw nothing.
int extent(int v) {
    return v < 0 ? 0 : v;
}
} // namespace

// Each instance starts with a freshly made recording.
JGraphics::JGraphics() : rec_(std::make_shared<Recording>()) {}

void JGraphics::setJColor(const JColor& color) {
    rec_->color = color;
    // The setColor entry renders nothing in svg; it only keeps the change visible in calls().
    record(Op::setColor, 0, 0, 0, 0);
}

void JGraphics::record(Op op, int x, int y, int width, int height, int extra, const std::string& text) {
    Call c;
    c.op = op;
    // The color is copied when the call is recorded, so a later setJColor does not recolor shapes
    // already drawn.
    c.color = rec_->color;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.extra = extra;
    c.text = text;
    rec_->calls.push_back(std::move(c));
}

JColor JGraphics::getJColor() const {
    return rec_->color;
}

void JGraphics::drawLine(int x1, int y1, int x2, int y2) {
    // The end point is stored in the width and height fields; svg writes them back as x2 and y2
    // without clamping.
    record(Op::drawLine, x1, y1, x2, y2);
}

void JGraphics::drawRect(int x, int y, int width, int height) {
    record(Op::drawRect, x, y, width, height);
}

void JGraphics::fillRect(int x, int y, int width, int height) {
    record(Op::fillRect, x, y, width, height);
}

void JGraphics::fill3DRect(int x, int y, int width, int height, int depth) {
    record(Op::fill3DRect, x, y, width, height, depth);
}

void JGraphics::drawText(const std::string& text, const JRect& rect) {
    // The text keeps its whole rectangle so that svg can centre it there.
    record(Op::drawText, rect.x, rect.y, rect.width, rect.height, 0, text);
}

void JGraphics::drawString(const std::string& text, int x, int y) {
    record(Op::drawString, x, y, 0, 0, 0, text);
}

const std::vector<JGraphics::Call>& JGraphics::calls() const {
    return rec_->calls;
}

void JGraphics::clear() {
    // Resetting the color as well means drawing after clear does not inherit the last color.
    rec_->calls.clear();
    rec_->color = JColor();
}

std::string JGraphics::svg(int width, int height) const {
    std::ostringstream s;
    s.imbue(std::locale::classic()); // no digit grouping from the host's global locale
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << extent(width) << "\" height=\""
      << extent(height) << "\" viewBox=\"0 0 " << extent(width) << ' ' << extent(height) << "\">\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << extent(width) << "\" height=\"" << extent(height)
      << "\" fill=\"#ffffff\"/>\n";
    for (const Call& c : rec_->calls) {
        const std::string col = colorText(c.color);
        // Sizes are widened to long long so that x plus width and the centre sums below cannot
        // overflow int; e.g. x=2147483647 with w=10 gives 2147483657.
        const long long w = extent(c.width), h = extent(c.height);
        switch (c.op) {
        case Op::setColor:
            break;
        case Op::drawLine:
            s << "<line x1=\"" << c.x << "\" y1=\"" << c.y << "\" x2=\"" << c.width << "\" y2=\"" << c.height
              << "\" stroke=\"" << col << "\"/>\n";
            break;
        case Op::drawRect:
            s << "<rect x=\"" << c.x << "\" y=\"" << c.y << "\" width=\"" << w << "\" height=\"" << h
              << "\" fill=\"none\" stroke=\"" << col << "\"/>\n";
            break;
        case Op::fillRect:
            s << "<rect x=\"" << c.x << "\" y=\"" << c.y << "\" width=\"" << w << "\" height=\"" << h
              << "\" fill=\"" << col << "\"/>\n";
            break;
        case Op::fill3DRect: {
            s << "<rect x=\"" << c.x << "\" y=\"" << c.y << "\" width=\"" << w << "\" height=\"" << h
              << "\" fill=\"" << col << "\"/>\n";
            // The bevel is drawn only for a positive depth and a non-empty rectangle. The brighter
            // stroke runs up the left and along the top, and the darker one down the right and
            // along the bottom. For x=10 y=20 w=30 h=40 the light points are 10,60 10,20 40,20 and
            // the dark ones 40,20 40,60 10,60.
            if (c.extra > 0 && w > 0 && h > 0) {
                const long long x0 = c.x, y0 = c.y, x1 = x0 + w, y1 = y0 + h;
                s << "<polyline points=\"" << x0 << ',' << y1 << ' ' << x0 << ',' << y0 << ' ' << x1 << ','
                  << y0 << "\" fill=\"none\" stroke=\"" << colorText(c.color.brighter())
                  << "\" stroke-width=\"" << c.extra << "\"/>\n";
                s << "<polyline points=\"" << x1 << ',' << y0 << ' ' << x1 << ',' << y1 << ' ' << x0 << ','
                  << y1 << "\" fill=\"none\" stroke=\"" << colorText(c.color.darker()) << "\" stroke-width=\""
                  << c.extra << "\"/>\n";
            }
            break;
        }
        case Op::drawText:
            // The text is centred on the rectangle; w/2 rounds down, so a width of 5 puts the text
            // at x+2.
            s << "<text x=\"" << (static_cast<long long>(c.x) + w / 2) << "\" y=\""
              << (static_cast<long long>(c.y) + h / 2) << "\" fill=\"" << col
              << "\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\" "
                 "dominant-baseline=\"central\">"
              << xmlText(c.text) << "</text>\n";
            break;
        case Op::drawString:
            // The text starts at x with its baseline at y, since no anchor or baseline is set.
            s << "<text x=\"" << c.x << "\" y=\"" << c.y << "\" fill=\"" << col
              << "\" font-family=\"sans-serif\" font-size=\"12\">" << xmlText(c.text) << "</text>\n";
            break;
        }
    }
    s << "</svg>\n";
    return s.str();
}

bool JGraphics::writeSVG(const std::string& path, int width, int height, std::string& error) const {
    // The whole SVG is built in memory first; fileReplace::write reports any failure through
    // error.
    return fileReplace::write(path, svg(width, height), error);
}

bool JGraphics::writeSVG(const std::string& path, int width, int height) const {
    // For callers that need only success or failure; the error text is dropped.
    std::string error;
    return writeSVG(path, width, height, error);
}
