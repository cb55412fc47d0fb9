/*
 * Provides the base module. It paints a beveled box with colored connectors on its faces and
 * keeps, for each input and output, the links attached there. Links add and remove themselves
 * through attach and detach. The destructor clears each remaining link's end so that the link does
 * nothing afterwards. broadcast calls engine on the consumer of every link of an output and caps
 * nesting on each thread. Connector places come from facePoint, which spreads slots evenly over
 * part of one face.
 */
#include "hostapi/JModuleObj.h"

#include "Pixels.h"
#include "hostapi/JBlockData.h"
#include "hostapi/JBytesData.h"
#include "hostapi/JComponent.h"
#include "hostapi/JIntegerData.h"
#include "hostapi/JLinkObj.h"
#include "hostapi/JRealData.h"
#include "hostapi/JStringData.h"
#include "hostapi/JStringProperty.h"

#include <algorithm>
#include <string>

// This bevel depth is shared by every module: paint draws the 3D frame this thick and insets the
// label rectangle by it on each side.
int JModuleObj::depth2 = 3;

namespace {
// No face shows more connectors than this; the rest are not painted.
constexpr int kMaxPaintedConnectors = 4096;
// Initial-exec: the host library is loaded with the program, and a broadcast reaches this counter
// twice per broadcast, too often for a lookup through __tls_get_addr.
[[gnu::tls_model("initial-exec")]] thread_local int broadcastDepth = 0;

// Connector color by data kind; any unknown kind is gray.
JColor typeColor(int type) {
    switch (type) {
    case JIntegerData::id:
        return JIntegerData::color;
    case JRealData::id:
        return JRealData::color;
    case JStringData::id:
        return JStringData::color;
    case JBytesData::id:
        return JBytesData::color;
    case JBlockData::id:
        return JBlockData::color;
    default:
        return JColor::gray;
    }
}
} // namespace

JModuleObj::JModuleObj() = default;

// Only the configuration is copied, not the link lists, so a copy starts with no links attached.
JModuleObj::JModuleObj(const JModuleObj& other)
    : JViewObj(other), inputCount(other.inputCount), outputCount(other.outputCount),
      moduleColor(other.moduleColor), moduleLabel(other.moduleLabel) {}

// Assignment likewise leaves this object's own link lists untouched.
JModuleObj& JModuleObj::operator=(const JModuleObj& other) {
    if (this != &other) {
        JViewObj::operator=(other);
        inputCount = other.inputCount;
        outputCount = other.outputCount;
        moduleColor = other.moduleColor;
        moduleLabel = other.moduleLabel;
    }
    return *this;
}

JModuleObj::~JModuleObj() {
    // Links that outlive the module lose this end and carry nothing from then on.
    for (auto& set : inputLinks_)
        for (JLinkObj* link : set)
            link->to_ = nullptr;
    for (auto& set : outputLinks_)
        for (JLinkObj* link : set)
            link->from_ = nullptr;
}

void JModuleObj::writeContent(JOutputStream& out) {
    JViewObj::writeContent(out);
    // Beyond the base view content only the label is saved; the counts and color are not.
    putObject(out, "label", moduleLabel);
}

void JModuleObj::readContent(JDictionary& in) {
    JViewObj::readContent(in);
    // A missing or non-text label keeps the current one.
    if (auto* text = dynamic_cast<JString*>(getObject(in, "label")))
        moduleLabel = *text;
}

const char* JModuleObj::className() const {
    return "JModuleObj";
}
JObject* JModuleObj::clone() const {
    return new JModuleObj(*this);
}

void JModuleObj::paint(JGraphics g, double dx, double dy, JRegion& clip, double scale) {
    JViewObj::paint(g, dx, dy, clip, scale);
    // The box fills the integer extent. Connectors are then drawn on top, each area shifted by dx
    // and dy and scaled before rounding to pixels.
    const JRect r = getIExtent(dx, dy, scale);
    g.setJColor(moduleColor);
    g.fill3DRect(r.x, r.y, r.width, r.height, depth2);
    auto connector = [&](const JFRect& a, int type) {
        g.setJColor(typeColor(type));
        g.fillRect(toPixel((a.x + dx) * scale), toPixel((a.y + dy) * scale), toPixel(a.width * scale),
                   toPixel(a.height * scale));
    };
    // A negative count paints no connectors.
    for (int i = 0; i < std::min(inputCount, kMaxPaintedConnectors); ++i)
        connector(inputArea(i), inputType(i));
    for (int o = 0; o < std::min(outputCount, kMaxPaintedConnectors); ++o)
        connector(outputArea(o), outputType(o));
    g.setJColor(JColor::black);
    // The label sits inside the bevel: a 100x40 box at 10,10 with depth 3 gets the rectangle
    // 13,13,94,34.
    draw(g, r.x + depth2, r.y + depth2, r.width - 2 * depth2, r.height - 2 * depth2);
}

JArray JModuleObj::getProperties() {
    JArray list;
    list.append(JStringProperty("label", moduleLabel));
    return list;
}

unsigned char JModuleObj::updateProperty(JProperty& property) {
    // Only a label given as a string property is applied and counts a repaint (result 1); anything
    // else returns 0.
    if (property.getName() == "label") {
        if (auto* text = dynamic_cast<JStringProperty*>(&property)) {
            moduleLabel = text->value;
            repaint();
            return 1;
        }
    }
    return 0;
}

JString JModuleObj::inputTag(int index) {
    return JString("in " + std::to_string(index));
}
JString JModuleObj::outputTag(int index) {
    return JString("out " + std::to_string(index));
}
// By default every input and output carries integers.
int JModuleObj::inputType(int) {
    return JIntegerData::id;
}
int JModuleObj::outputType(int) {
    return JIntegerData::id;
}

void JModuleObj::draw(JGraphics g, int x_, int y_, int width_, int height_) {
    drawText(g, JString(className()), JRect(x_, y_, width_, height_));
}

// By default a module produces nothing, so a pull through a link leaves the value as it was.
void JModuleObj::access(int, JLinkObj&, const JDataType&) {}
bool JModuleObj::inputAllowed(int) {
    return true;
}
bool JModuleObj::outputAllowed(int) {
    return true;
}
// Inputs sit on the left face and outputs on the right, spread over the middle 80 percent of its
// height, each 6 units square.
JFRect JModuleObj::inputArea(int index) {
    return leftArea(index, 0, inputCount, 0.1, 0.8, 6);
}
JFRect JModuleObj::outputArea(int index) {
    return rightArea(index, 0, outputCount, 0.1, 0.8, 6);
}
// Face numbers follow faceArea and facePoint: 0 is left, 1 is top, and any other number is right.
int JModuleObj::inputFace(int) {
    return 0;
}
int JModuleObj::outputFace(int) {
    return 2;
}
JFPoint JModuleObj::inputPoint(int index, JLinkObj& link) {
    return leftPoint(index, link, 0, inputCount, 0.1, 0.8);
}
JFPoint JModuleObj::outputPoint(int index, JLinkObj& link) {
    return rightPoint(index, link, 0, outputCount, 0.1, 0.8);
}
void JModuleObj::engine(int, JLinkObj&) {}

void JModuleObj::broadcast(int output) {
    // An output that never had a link attached returns here, since outputLinks_ grows only as
    // links attach.
    if (output < 0 || static_cast<size_t>(output) >= outputLinks_.size())
        return;
    // Nesting deeper than the cap on this thread is dropped silently, which stops a cycle of
    // modules from recursing without end.
    if (broadcastDepth >= maxBroadcastDepth)
        return;
    ++broadcastDepth;
    // By index: a consumer may add or remove links while it handles the value.
    for (size_t k = 0; static_cast<size_t>(output) < outputLinks_.size() && k < outputLinks_[output].size();
         ++k) {
        JLinkObj* link = outputLinks_[output][k];
        // A link whose consumer is gone is skipped.
        if (link->to_)
            link->to_->engine(link->input_, *link);
    }
    --broadcastDepth;
}

void JModuleObj::addButton(JComponent* component) {
    addModuleButton(component, *this);
}

// The square lies just outside the box and is centred along the face at the face point. For
// example, on the left face with size 6, the point 0,50 gives a 6x6 square at -6,47.
JFRect JModuleObj::faceArea(int face, int index, int first, int count, double start, double span,
                            int size) const {
    const JFPoint p = facePoint(face, index, first, count, start, span);
    const double s = size;
    switch (face) {
    case 0:
        return JFRect(p.x - s, p.y - s / 2, s, s);
    case 1:
        return JFRect(p.x - s / 2, p.y - s, s, s);
    default:
        return JFRect(p.x, p.y - s / 2, s, s);
    }
}

// Slot index-first gets the centre of its share of the span. With start 0.1, span 0.8, count 4 and
// index 1, the point lies at 0.1+0.8*1.5/4 = 0.4 of the face. A count below 1 counts as 1.
JFPoint JModuleObj::facePoint(int face, int index, int first, int count, double start, double span) const {
    const double n = count < 1 ? 1.0 : count;
    const double at = start + span * ((static_cast<double>(index) - first + 0.5) / n);
    switch (face) {
    case 0:
        return JFPoint(x, y + at * height);
    case 1:
        return JFPoint(x + at * width, y);
    default:
        return JFPoint(x + width, y + at * height);
    }
}

JFRect JModuleObj::leftArea(int index, int first, int count, double start, double span, int size) const {
    return faceArea(0, index, first, count, start, span, size);
}
JFRect JModuleObj::topArea(int index, int first, int count, double start, double span, int size) const {
    return faceArea(1, index, first, count, start, span, size);
}
JFRect JModuleObj::rightArea(int index, int first, int count, double start, double span, int size) const {
    return faceArea(2, index, first, count, start, span, size);
}
JFPoint JModuleObj::leftPoint(int index, JLinkObj&, int first, int count, double start, double span) const {
    return facePoint(0, index, first, count, start, span);
}
JFPoint JModuleObj::topPoint(int index, JLinkObj&, int first, int count, double start, double span) const {
    return facePoint(1, index, first, count, start, span);
}
JFPoint JModuleObj::rightPoint(int index, JLinkObj&, int first, int count, double start, double span) const {
    return facePoint(2, index, first, count, start, span);
}

void JModuleObj::drawText(JGraphics g, JString text, JRect rect) {
    g.drawText(text.str(), rect);
}

// A null component adds nothing; a null class name adds a button with an empty name.
void JModuleObj::addModuleButton(JComponent* component, const JModuleObj& prototype) {
    if (component)
        component->addButton(prototype.className() ? prototype.className() : "");
}

void JModuleObj::addModuleButton(JComponent* component, const JModuleObj* prototype) {
    if (prototype)
        addModuleButton(component, *prototype);
}

// Only counts requests; nothing is redrawn here.
void JModuleObj::repaint() {
    ++repaints_;
}

// An index with no links attached yet gives an empty set.
JLinkSet JModuleObj::inputSet(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= inputLinks_.size())
        return JLinkSet();
    return JLinkSet(inputLinks_[index]);
}

JLinkSet JModuleObj::outputSet(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= outputLinks_.size())
        return JLinkSet();
    return JLinkSet(outputLinks_[index]);
}

void JModuleObj::attach(std::vector<std::vector<JLinkObj*>>& sets, int index, JLinkObj* link) {
    if (index < 0)
        return;
    // Lists grow on demand, so sets can be shorter than the declared counts; a negative index
    // attaches nothing.
    if (sets.size() <= static_cast<size_t>(index))
        sets.resize(static_cast<size_t>(index) + 1);
    sets[index].push_back(link);
}

void JModuleObj::detach(std::vector<std::vector<JLinkObj*>>& sets, int index, JLinkObj* link) {
    if (index < 0 || static_cast<size_t>(index) >= sets.size())
        return;
    auto& set = sets[index];
    // Every occurrence of the link at that index is removed; an index beyond the lists is ignored.
    set.erase(std::remove(set.begin(), set.end(), link), set.end());
}
