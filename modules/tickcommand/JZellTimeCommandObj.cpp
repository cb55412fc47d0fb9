/*
 * Implements a graph node that holds a text command and runs on one tick input. When input 0
 * fires, engine hands the link an integer holding tickValue, copies the command into result and
 * broadcasts on output 0 only if tickValue is not zero. A later access on output 0 with string
 * data writes result into that value. The command is saved under the key "command" after the base
 * JAddObj content, is the only property offered, and is drawn on the node. A static object
 * registers the class with the host when the library loads.
 */
#include "JZellTimeCommandObj.h"

#include <new>

namespace {
const char* const commandKey = "command";
}

JZellTimeCommandObj::JZellTimeCommandObj() {
    inputCount = 1;
    outputCount = 1;
}

JZellTimeCommandObj::JZellTimeCommandObj(const JZellTimeCommandObj&) = default;

JZellTimeCommandObj& JZellTimeCommandObj::operator=(const JZellTimeCommandObj&) = default;

JZellTimeCommandObj::~JZellTimeCommandObj() = default;

void JZellTimeCommandObj::writeContent(JOutputStream& out) {
    JAddObj::writeContent(out);
    putObject(out, commandKey, command);
}

void JZellTimeCommandObj::readContent(JDictionary& in) {
    // Base content is read first, matching the order writeContent writes it.
    JAddObj::readContent(in);
    // An absent key, or one that holds no text, keeps the command.
    if (auto* text = dynamic_cast<JString*>(getObject(in, commandKey)))
        command = *text;
}

const char* JZellTimeCommandObj::className() const {
    return "JZellTimeCommandObj";
}

// Uses nothrow new, so a failed allocation yields null instead of throwing.
JObject* JZellTimeCommandObj::clone() const {
    return new (std::nothrow) JZellTimeCommandObj(*this);
}

// Only the command: the host's own properties are not offered.
JArray JZellTimeCommandObj::getProperties() {
    JArray list;
    list.append(JStringProperty(commandKey, command));
    return list;
}

// Returns 1 and takes the value only for a string property named "command"; any other property
// returns 0 and leaves command unchanged.
unsigned char JZellTimeCommandObj::updateProperty(JProperty& property) {
    if (property.getName() != commandKey)
        return 0;
    auto* text = dynamic_cast<JStringProperty*>(&property);
    if (text == nullptr)
        return 0;
    command = text->value;
    return 1;
}

JString JZellTimeCommandObj::inputTag(int) {
    return "tick";
}

JString JZellTimeCommandObj::outputTag(int) {
    return "result";
}

int JZellTimeCommandObj::outputType(int index) {
    // Output 0 carries text and any other index is typed integer.
    return index == 0 ? JStringData::id : JIntegerData::id;
}

void JZellTimeCommandObj::draw(JGraphics g, int x, int y, int width, int height) {
    // An empty command shows "ZellTime" instead.
    drawText(g, command.length() > 0 ? command : JString("ZellTime"), JRect(x, y, width, height));
}

void JZellTimeCommandObj::access(int output, JLinkObj&, const JDataType& value) {
    if (output == 0 && value.type() == JStringData::id)
        static_cast<const JStringData&>(value).value() = result;
}

bool JZellTimeCommandObj::inputAllowed(int index) {
    // An input accepts a link only while it has none, so each input holds at most one link.
    return inputSet(index).linkCount() == 0;
}

JFRect JZellTimeCommandObj::inputArea(int index) {
    return topArea(index, 0, 1, 0.25, 0.5, 6);
}

JFRect JZellTimeCommandObj::outputArea(int index) {
    return rightArea(index, 0, 1, 0.25, 0.5, 6);
}

int JZellTimeCommandObj::inputFace(int) {
    return 1;
}

int JZellTimeCommandObj::outputFace(int) {
    return 2;
}

JFPoint JZellTimeCommandObj::inputPoint(int index, JLinkObj& link) {
    return topPoint(index, link, 0, 1, 0.25, 0.5);
}

JFPoint JZellTimeCommandObj::outputPoint(int index, JLinkObj& link) {
    return rightPoint(index, link, 0, 1, 0.25, 0.5);
}

void JZellTimeCommandObj::engine(int input, JLinkObj& link) {
    if (input != 0)
        return;
    // The integer goes to the link before result is refreshed from command.
    link.access(JIntegerData(tickValue));
    result = command;
    if (tickValue != 0)
        broadcast(0);
}

namespace {

char* registrationName = nullptr;

// Registers the class with the host when the library is loaded.
struct Registration {
    // Builds a throwaway prototype at load time and keeps the name that Register returns.
    Registration() {
        JZellTimeCommandObj prototype;
        registrationName = prototype.Register();
    }
} registration;

} // namespace
