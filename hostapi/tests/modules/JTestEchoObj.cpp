/*
 * Test module that turns an integer on input 0, or a byte block on input 1, into three derived
 * outputs. engine stores the input in value_ or text_ and broadcasts. The host then calls access
 * for each output, which computes the value from the current fields when it is read. Properties
 * edit prefix_, factor_, scale_, file_ and mode_, but writeContent and readContent save and
 * restore only the first three.
 */
#include "JTestEchoObj.h"

#include <string>

JTestEchoObj::JTestEchoObj() {
    inputCount = 2;
    outputCount = 3;
    moduleColor = JColor::green.brighter();
}

void JTestEchoObj::writeContent(JOutputStream& out) {
    JAddObj::writeContent(out);
    putObject(out, "prefix", prefix_);
    putInteger(out, "factor", factor_);
    putDouble(out, "scale", scale_);
}

// A stored prefix is taken only when it is a JString. factor and scale are read with 2 and 0.5 as
// fallbacks, the same values the fields start with.
void JTestEchoObj::readContent(JDictionary& in) {
    JAddObj::readContent(in);
    if (auto* text = dynamic_cast<JString*>(getObject(in, "prefix")))
        prefix_ = *text;
    factor_ = getInteger(in, "factor", 2);
    scale_ = getDouble(in, "scale", 0.5);
}

void JTestEchoObj::startup() {
    JAddObj::startup();
    JComponent::debug("echo started");
}

void JTestEchoObj::close() {
    JAddObj::close();
    JComponent::debug("echo closed");
}

JArray JTestEchoObj::getProperties() {
    JArray list = JAddObj::getProperties();
    static const char* const modes[] = {"plain", "loud", nullptr};
    list.append(JStringProperty("prefix", prefix_));
    list.append(JIntegerProperty("factor", factor_, 1, 10));
    list.append(JRealProperty("scale", scale_, 5, 3));
    list.append(JFileProperty("file", file_, "*.txt"));
    list.append(JIntegerListProperty("mode", mode_, JArray(modes)));
    return list;
}

// Returns 1 when the property was handled. The base class is asked first, so its names take
// priority over these.
unsigned char JTestEchoObj::updateProperty(JProperty& p) {
    if (JAddObj::updateProperty(p))
        return 1;
    JString name = p.getName();
    if (name == "prefix")
        prefix_ = static_cast<JStringProperty&>(p).value;
    else if (name == "factor")
        factor_ = static_cast<JIntegerProperty&>(p).value;
    else if (name == "scale") {
        const double scale = static_cast<JRealProperty&>(p).value;
        if (scale >= 0) // a negative scale is taken but the earlier one kept
            scale_ = scale;
    } else if (name == "file")
        file_ = static_cast<JFileProperty&>(p).value;
    else if (name == "mode") {
        const int mode = static_cast<JIntegerListProperty&>(p).value;
        // The mode list holds two choices, so only indices 0 and 1 match an entry.
        if (mode < 0 || mode > 1) // a choice outside the list is refused
            return 0;
        mode_ = mode;
    } else
        return 0;
    return 1;
}

JString JTestEchoObj::inputTag(int index) {
    return index == 0 ? "value" : "bytes";
}

JString JTestEchoObj::outputTag(int index) {
    switch (index) {
    case 0:
        return "twice";
    case 1:
        return "text\n";
    default:
        return "half";
    }
}

int JTestEchoObj::inputType(int index) {
    return index == 0 ? JIntegerData::id : JBytesData::id;
}

int JTestEchoObj::outputType(int index) {
    switch (index) {
    case 0:
        return JIntegerData::id;
    case 1:
        return JStringData::id;
    default:
        return JRealData::id;
    }
}

void JTestEchoObj::draw(JGraphics g, int x, int y, int w, int h) {
    g.drawRect(x + 2, y + 2, w - 4, h - 4);
    drawText(g, "ECHO", JRect(x, y, w, h / 2));
    drawText(g, prefix_, JRect(x, y + h / 2, w, h / 2));
}

// Each output is computed from the current fields when it is read. With value_ 7, factor 2, prefix
// "v=" and scale 0.5, the outputs give 14, "v=7" and 3.5.
void JTestEchoObj::access(int output, JLinkObj&, const JDataType& value) {
    switch (output) {
    case 0:
        (int&)(const JIntegerData&)value = value_ * factor_;
        break;
    case 1:
        (JString&)(const JStringData&)value = prefix_ + text_;
        break;
    case 2:
        (double&)(const JRealData&)value = value_ * scale_;
        break;
    default:
        break;
    }
}

// An integer updates all three outputs. Bytes change only the text, so only output 1 is broadcast,
// and value_ keeps the last integer.
void JTestEchoObj::engine(int input, JLinkObj& link) {
    if (input == 0) {
        link.access(JIntegerData(value_));
        text_ = JString(std::to_string(value_));
        broadcast(0);
        broadcast(1);
        broadcast(2);
    } else if (input == 1) {
        JBlock block;
        JBlockData wrapper(block);
        link.access(wrapper);
        text_ = JString(block);
        JComponent::debug(text_);
        broadcast(1);
    }
}

namespace {
char* registrationName = nullptr;

// Constructed when the library loads. It registers a prototype with the host and keeps the name
// that Register returns.
struct Registration {
    Registration() {
        JTestEchoObj prototype;
        registrationName = prototype.Register();
    }
} registration;
} // namespace
