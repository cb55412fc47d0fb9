// The tick command module through the host layer: ticks from a linked source, the result pulled
// by a linked consumer, properties, saved state and face.
#include "JZellTimeCommandObj.h"
#include "TempFolder.h"

#include <hostapi/JModuleHost.h>
#include <hostapi/JRegistry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sends integers on output 0.
class TickSource : public JAddObj {
  public:
    // A single output, so Rig can link output 0 to the module's tick input.
    TickSource() { outputCount = 1; }
    const char* className() const override { return "TickSource"; }
    JObject* clone() const override { return new TickSource(*this); }
    // The value is stored before broadcast(0), so a receiver that pulls output 0 during the
    // broadcast gets this value and not the previous one.
    void tick(int value) {
        next = value;
        broadcast(0);
    }
    // A request of any other type is left untouched.
    void access(int, JLinkObj&, const JDataType& value) override {
        if (value.type() == JIntegerData::id)
            static_cast<const JIntegerData&>(value).value() = next;
    }

  private:
    int next = 0;
};

// Records every announced text.
class TextRecorder : public JAddObj {
  public:
    // Keeps only a pointer to the caller's vector, so that vector must outlive the recorder. A
    // clone records into the same vector.
    explicit TextRecorder(std::vector<std::string>& e) : events(&e) { inputCount = 1; }
    const char* className() const override { return "TextRecorder"; }
    JObject* clone() const override { return new TextRecorder(*this); }
    int inputType(int) override { return JStringData::id; }
    // Each announcement pulls the text through the link it arrived on. What is recorded is
    // therefore what the module's access hands out at that moment.
    void engine(int, JLinkObj& link) override {
        JString text;
        link.access(JStringData(text));
        events->push_back(text.str());
    }

  private:
    std::vector<std::string>* events;
};

// Builds the module by class name through the host and starts it. It then wires TickSource output
// 0 to module input 0, and module output 0 to TextRecorder input 0.
class Rig {
  public:
    Rig() {
        std::string error;
        // A null result carries the host's reason in error. The startup call below would then
        // dereference null.
        module = static_cast<JZellTimeCommandObj*>(host.create("JZellTimeCommandObj", error));
        EXPECT_NE(module, nullptr) << error;
        host.startup(*module);
        // adopt takes ownership; the returned raw pointer stays valid only while the host keeps
        // the object.
        source = static_cast<TickSource*>(host.adopt(std::make_unique<TickSource>()));
        JModuleObj* recorder = host.adopt(std::make_unique<TextRecorder>(events));
        tickLink = host.link(*source, 0, *module, 0);
        resultLink = host.link(*module, 0, *recorder, 0);
        EXPECT_NE(tickLink, nullptr);
        EXPECT_NE(resultLink, nullptr);
    }
    // True when updateProperty returns non-zero, that is, when the module accepted the property.
    bool setCommand(const char* name, const char* text) {
        JStringProperty property(name, text);
        return module->updateProperty(property) != 0;
    }
    // What a consumer gets when it pulls "result" now.
    std::string pull() {
        // Pre-filled, so a pull that writes nothing shows as "untouched" rather than as an empty
        // text.
        JString text("untouched");
        resultLink->access(JStringData(text));
        return text.str();
    }

    // Declared first so it is destroyed after the raw pointers that refer into it.
    JModuleHost host;
    JZellTimeCommandObj* module = nullptr;
    TickSource* source = nullptr;
    JLinkObj* tickLink = nullptr;
    JLinkObj* resultLink = nullptr;
    std::vector<std::string> events;
};

// A step sets the command (when `command` is given) or sends a tick.
struct Step {
    // A non-null command makes this a command step and tick is ignored. With null, the tick is
    // sent even when it is 0.
    const char* command;
    int tick;
};

struct TickCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> announced;
    std::string pulled;
};

// Each case lists its steps, the texts announced in order, and what a pull returns at the end. In
// "zeroTickUpdatesSilently", tick 1 announces "old". Then the command becomes "new" and tick 0
// announces nothing, yet the pull gives "new": every tick refreshes result, but only a non-zero
// tick announces. INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int.
const std::vector<TickCase> tickCases = {
    {"noTickYet", {{"zoom 3", 0}}, {}, ""},
    {"everyNonZeroTickAnnounces",
     {{"go", 0}, {nullptr, 1}, {nullptr, 1}, {nullptr, 1}},
     {"go", "go", "go"},
     "go"},
    {"negativeTickAnnounces", {{"go", 0}, {nullptr, -5}}, {"go"}, "go"},
    {"zeroTickUpdatesSilently", {{"old", 0}, {nullptr, 1}, {"new", 0}, {nullptr, 0}}, {"old"}, "new"},
    {"changeReachesResultAtNextTick", {{"old", 0}, {nullptr, 7}, {"new", 0}}, {"old"}, "old"},
    {"emptyCommandAnnouncedEmpty", {{nullptr, 2}}, {""}, ""},
    {"largeTicks",
     {{"x", 0}, {nullptr, 2147483647}, {nullptr, -2147483647 - 1}, {nullptr, 0}},
     {"x", "x"},
     "x"},
};

class TickSequences : public testing::TestWithParam<TickCase> {};

TEST_P(TickSequences, Announcements) {
    const TickCase& c = GetParam();
    Rig rig;
    for (const Step& step : c.steps) {
        if (step.command != nullptr)
            EXPECT_TRUE(rig.setCommand("command", step.command));
        else
            rig.source->tick(step.tick);
    }
    EXPECT_EQ(rig.events, c.announced);
    EXPECT_EQ(rig.pull(), c.pulled);
}

// Instances are named after their cases, so case names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Ticks, TickSequences, testing::ValuesIn(tickCases),
                         [](const testing::TestParamInfo<TickCase>& info) { return info.param.name; });

// The test never registers the class itself, so the prototype must be put in the registry when the
// library loads.
TEST(JZellTimeCommandObj, RegisteredAtLoad) {
    const JObject* prototype = JRegistry::instance().find("JZellTimeCommandObj");
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->className(), "JZellTimeCommandObj");
}

TEST(JZellTimeCommandObj, OnlyTheCommandProperty) {
    Rig rig;
    rig.setCommand("command", "pan 10");
    JArray list = rig.module->getProperties();
    ASSERT_EQ(list.size(), 1);
    auto* property = dynamic_cast<JStringProperty*>(list[0]);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->getName(), "command");
    EXPECT_EQ(property->value, "pan 10");

    // Names are matched exactly. A different case, a trailing space or an empty name is refused,
    // and the command stays unchanged.
    for (const char* other : {"label", "Command", "command ", ""}) {
        EXPECT_FALSE(rig.setCommand(other, "changed")) << other;
        EXPECT_EQ(rig.module->command, "pan 10");
    }
    // The right name with an integer property is refused too.
    JIntegerProperty wrongKind("command", 5, 0, 10);
    EXPECT_FALSE(rig.module->updateProperty(wrongKind));
    EXPECT_EQ(rig.module->command, "pan 10");
}

TEST(JZellTimeCommandObj, SavedStateRestoresTheCommandOnly) {
    const TempFolder dir("tickcommand");
    ASSERT_TRUE(dir.ok());
    const std::string file = dir.path("state.json");

    Rig first;
    // The text holds quotes, a tab, a two-byte UTF-8 character, a control byte and 0xff, which is
    // never valid UTF-8. The saved form must therefore carry arbitrary bytes.
    first.setCommand("command", "rotate \"x\" 90\t\xc3\xa9\x01\xff");
    // The tick fills result and tickValue in the first module. The checks after loading then show
    // that only the command was saved.
    first.source->tick(4);
    JOutputStream out;
    first.module->writeContent(out);
    ASSERT_TRUE(out.writeFile(file, first.module->className()));

    JDictionary in;
    std::string savedClass, error;
    ASSERT_TRUE(in.readFile(file, savedClass, error)) << error;
    EXPECT_EQ(savedClass, "JZellTimeCommandObj");
    Rig second;
    second.module->readContent(in);
    EXPECT_EQ(second.module->command, "rotate \"x\" 90\t\xc3\xa9\x01\xff");
    EXPECT_EQ(second.module->result, "");
    EXPECT_EQ(second.module->tickValue, 0);

    // A record without the key, or with something other than a text under it, keeps the command.
    for (const char* json : {"{}", "{\"command\": 12}", "{\"command\": null}", "{\"label\": \"x\"}"}) {
        JDictionary record;
        ASSERT_TRUE(record.fromJson(json));
        // The same module is reused each time, so a record that changed the command would show in
        // the next check.
        second.module->readContent(record);
        EXPECT_EQ(second.module->command, "rotate \"x\" 90\t\xc3\xa9\x01\xff") << json;
    }
}

TEST(JZellTimeCommandObj, CloneCopiesEverything) {
    Rig rig;
    rig.setCommand("command", "a");
    rig.source->tick(3);
    // Tick 3 copied "a" into result, and setting "b" afterwards changes only command. The twin can
    // therefore tell the two fields apart.
    rig.setCommand("command", "b");
    std::unique_ptr<JObject> copy(rig.module->clone());
    auto* twin = dynamic_cast<JZellTimeCommandObj*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->tickValue, 3);
    EXPECT_EQ(twin->command, "b");
    EXPECT_EQ(twin->result, "a");
    // The copy has state but no links.
    EXPECT_EQ(twin->inputSet(0).linkCount(), 0);
}

TEST(JZellTimeCommandObj, OneLinkPerInput) {
    Rig rig;
    auto* second = static_cast<TickSource*>(rig.host.adopt(std::make_unique<TickSource>()));
    EXPECT_FALSE(rig.module->inputAllowed(0));
    // link returns null when the target input refuses another link.
    EXPECT_EQ(rig.host.link(*second, 0, *rig.module, 0), nullptr);
    rig.host.unlink(rig.tickLink);
    EXPECT_TRUE(rig.module->inputAllowed(0));
    EXPECT_NE(rig.host.link(*second, 0, *rig.module, 0), nullptr);
}

TEST(JZellTimeCommandObj, OtherInputsAndOutputsDoNothing) {
    Rig rig;
    rig.setCommand("command", "go");
    // engine is called directly for inputs other than 0, using the real tick link.
    rig.module->engine(1, *rig.tickLink);
    rig.module->engine(-1, *rig.tickLink);
    EXPECT_TRUE(rig.events.empty());
    EXPECT_EQ(rig.module->tickValue, 0);
    EXPECT_EQ(rig.module->result, "");
    // Tick 1 fills result with "go". An unchanged "untouched" below therefore comes from the
    // output index, not from an empty result.
    rig.source->tick(1);
    for (int output : {1, -1, 9}) {
        JString text("untouched");
        rig.module->access(output, *rig.resultLink, JStringData(text));
        EXPECT_EQ(text, "untouched") << output;
    }
}

TEST(JZellTimeCommandObj, Face) {
    Rig rig;
    JZellTimeCommandObj& m = *rig.module;
    EXPECT_STREQ(m.className(), "JZellTimeCommandObj");
    EXPECT_EQ(m.inputCount, 1);
    EXPECT_EQ(m.outputCount, 1);
    // The same colour as a plain JAddObj.
    EXPECT_EQ(m.moduleColor, JAddObj().moduleColor);
    EXPECT_EQ(m.inputTag(0), "tick");
    EXPECT_EQ(m.outputTag(0), "result");
    EXPECT_EQ(m.outputType(0), JStringData::id);
    // Any output index other than 0 reports integer.
    EXPECT_EQ(m.outputType(1), JIntegerData::id);
    EXPECT_EQ(m.outputType(-1), JIntegerData::id);
    for (int i : {0, 1, -1}) {
        EXPECT_EQ(m.inputFace(i), 1);
        EXPECT_EQ(m.outputFace(i), 2);
    }
    // The tick on the top face, the result on the right face, both in the middle.
    const JFRect in = m.inputArea(0), out = m.outputArea(0);
    // The input area starts above the module's top edge and is centred horizontally within 1 unit.
    EXPECT_LT(in.y, m.y);
    EXPECT_NEAR(in.x + in.width / 2, m.x + m.width / 2, 1.0);
    EXPECT_GE(out.x, m.x + m.width - 1);
    EXPECT_NEAR(out.y + out.height / 2, m.y + m.height / 2, 1.0);
    // Link end points lie exactly on the top edge and the right edge.
    EXPECT_DOUBLE_EQ(m.inputPoint(0, *rig.tickLink).y, m.y);
    EXPECT_DOUBLE_EQ(m.outputPoint(0, *rig.resultLink).x, m.x + m.width);
}

TEST(JZellTimeCommandObj, DrawsTheCommandOrItsName) {
    Rig rig;
    // The second empty command shows that clearing "pan 10" brings the name back.
    for (const char* command : {"", "pan 10", ""}) {
        rig.setCommand("command", command);
        JGraphics g;
        rig.module->draw(g, 5, 6, 70, 30);
        ASSERT_EQ(g.calls().size(), 1u);
        EXPECT_EQ(g.calls()[0].op, JGraphics::Op::drawText);
        EXPECT_EQ(g.calls()[0].text, *command ? command : "ZellTime");
        // The text fills exactly the rectangle passed to draw.
        EXPECT_EQ(JRect(g.calls()[0].x, g.calls()[0].y, g.calls()[0].width, g.calls()[0].height),
                  JRect(5, 6, 70, 30));
    }
}

} // namespace
