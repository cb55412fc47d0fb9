// Properties, saved state through real files, and drawing with its SVG form.
#include "PropertyText.h"

#include <hostapi/FileReplace.h>
#include <hostapi/JModuleHost.h>
#include <hostapi/JModuleLibrary.h>
#include <hostapi/hostapi.h>

#include "FileText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// name -> shown value, for comparing property lists.
std::vector<std::string> shown(JModuleObj& m) {
    // Builds one "name=value" entry per property, in list order, formatted by the property's
    // dynamic type: text as it is, an integer with its bounds as "2 [1,10]", a real through
    // std::to_string with six decimals (0.5 gives "0.500000"), and an integer list as "chosen
    // index of count". A property of any other type shows as "name=".
    std::vector<std::string> out;
    JArray list = m.getProperties();
    for (int i = 0; i < list.size(); ++i) {
        auto* p = dynamic_cast<JProperty*>(list.elementAt(i));
        std::string v;
        if (auto* s = dynamic_cast<JStringProperty*>(p))
            v = s->value.str();
        else if (auto* n = dynamic_cast<JIntegerProperty*>(p))
            v = std::to_string(n->value) + " [" + std::to_string(n->lower) + "," + std::to_string(n->upper) +
                "]";
        else if (auto* r = dynamic_cast<JRealProperty*>(p))
            v = std::to_string(r->value);
        else if (auto* l = dynamic_cast<JIntegerListProperty*>(p))
            v = std::to_string(l->value) + " of " + std::to_string(l->list.size());
        out.push_back(p->getName().str() + "=" + v);
    }
    return out;
}

class ContentTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. The class the library registers stays registered
    // for every test, which is what lets make() create JTestEchoObj by name.
    static void SetUpTestSuite() {
        std::vector<std::string> added;
        std::string error;
        ASSERT_TRUE(JModuleLibrary::load(TEST_ECHO_LIBRARY, added, error)) << error;
    }
    // EXPECT is used because an ASSERT cannot appear in a function that returns a value. The
    // module comes from the fixture's host, which lasts as long as the test.
    JModuleObj* make() {
        std::string error;
        JModuleObj* m = host.create("JTestEchoObj", error);
        EXPECT_NE(m, nullptr) << error;
        return m;
    }
    JModuleHost host;
};

// All cases act on the same module in order, so a refused text must leave the value that an
// earlier accepted row set, as the final list checks.
TEST_F(ContentTest, PropertiesRoundTripThroughText) {
    JModuleObj* m = make();
    EXPECT_EQ(shown(*m), (std::vector<std::string>{"label=", "prefix=v=", "factor=2 [1,10]", "scale=0.500000",
                                                   "file=", "mode=0 of 2"}));
    // Refused rows cover trailing junk ("7x"), empty text, a value too large for an int, "nan", a
    // cut-off exponent ("1.5e") and a mode name the list does not hold. "loud" is accepted and
    // shows as "mode=1 of 2", the second of two choices.
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    } cases[] = {
        {"label", "front", true},       {"prefix", "p:", true},  {"factor", "7", true},
        {"factor", "7x", false},        {"factor", "", false},   {"factor", "99999999999", false},
        {"scale", "1.25", true},        {"scale", "nan", false}, {"scale", "1.5e", false},
        {"file", "/tmp/a b.txt", true}, {"mode", "loud", true},  {"mode", "quiet", false},
    };
    // The property is looked up by name in a fresh list for each case. ASSERT stops the test if a
    // name is not there, so p is never used as null.
    for (const auto& c : cases) {
        JArray list = m->getProperties();
        JProperty* p = nullptr;
        for (int i = 0; i < list.size() && !p; ++i) {
            auto* q = dynamic_cast<JProperty*>(list.elementAt(i));
            if (q->getName() == c.name)
                p = q;
        }
        ASSERT_NE(p, nullptr) << c.name;
        std::string error;
        EXPECT_EQ(setPropertyFromText(*p, c.text, error), c.ok) << c.name << " " << c.text;
        // Only an accepted text is handed on. updateProperty gives 1 for a property the module
        // takes, and 0 for one it does not know, as the unknown property at the end shows.
        if (c.ok)
            EXPECT_EQ(m->updateProperty(*p), 1) << c.name;
        else
            EXPECT_NE(error.find(c.name), std::string::npos);
    }
    // factor stays 7 because "7x", "" and "99999999999" come after "7" and are refused. scale
    // stays 1.25 because "nan" and "1.5e" are refused after it.
    EXPECT_EQ(shown(*m), (std::vector<std::string>{"label=front", "prefix=p:", "factor=7 [1,10]",
                                                   "scale=1.250000", "file=/tmp/a b.txt", "mode=1 of 2"}));
    // Six properties were updated, but only the label change is expected to cause a repaint.
    EXPECT_EQ(m->repaintCount(), 1) << "the host's label property repaints";
    JIntegerProperty unknown("no such", 1, 0, 2);
    EXPECT_EQ(m->updateProperty(unknown), 0);
}

// Unicode text, raw bytes including 0xff, a factor of -3 below its lower bound of 1, and the
// inexact 0.1 + 0.2 go through a real file. The module restored from the file must write JSON
// equal to the first, so every value survives exactly.
TEST_F(ContentTest, SavedStateRoundTripsThroughAFile) {
    TempFolder dir("hostapi-test");
    JModuleObj* m = make();
    JStringProperty label("label", "Ünïcode ok");
    // The length 11 counts "raw", the two escaped bytes and " bytes".
    JStringProperty prefix("prefix", std::string("raw\xff\x01 bytes", 11));
    JIntegerProperty factor("factor", -3, 1, 10);
    JRealProperty scale("scale", 0.1 + 0.2, 5, 3);
    for (JProperty* p : std::initializer_list<JProperty*>{&label, &prefix, &factor, &scale})
        ASSERT_EQ(m->updateProperty(*p), 1);
    JOutputStream out;
    m->writeContent(out);
    // The class name is stored beside the content, and readFile hands it back in cls.
    ASSERT_TRUE(out.writeFile(dir.path("state.json"), m->className()));

    JDictionary in;
    std::string cls, error;
    ASSERT_TRUE(in.readFile(dir.path("state.json"), cls, error)) << error;
    EXPECT_EQ(cls, "JTestEchoObj");
    JModuleObj* restored = make();
    restored->readContent(in);
    EXPECT_EQ(shown(*restored)[0], "label=Ünïcode ok");
    JOutputStream again;
    restored->writeContent(again);
    EXPECT_EQ(again.toJson(), out.toJson());
    // The file text itself is checked: keys are followed by ": ", and the out-of-range -3 is
    // written as it was set.
    EXPECT_NE(readAll(dir.path("state.json")).find("\"factor\": -3"), std::string::npos);
}

// getInteger takes only whole numbers that fit an int: "whole" (3.0) gives 3, while "r" (2.5),
// "big" (5000000000), text, null and a missing key give the default. getDouble also takes
// integers, so "i" gives 12.0 and "big" gives 5e9.
TEST_F(ContentTest, AbsentOrWrongKeysGiveDefaults) {
    JDictionary in;
    ASSERT_TRUE(in.fromJson(R"({"s": "text", "i": 12, "big": 5000000000, "r": 2.5, "whole": 3.0,
                               "neg": -4, "null": null, "list": [1], "obj": {"a": 1},
                               "bytes": {"class": "JBlock", "bytes": [0, 255]},
                               "badbytes": {"class": "JString", "bytes": [256]}})"));
    struct IntCase {
        const char* key;
        int expect;
    } ints[] = {{"i", 12},   {"neg", -4}, {"whole", 3}, {"r", -1},
                {"big", -1}, {"s", -1},   {"null", -1}, {"nope", -1}};
    for (auto c : ints)
        EXPECT_EQ(JObject::getInteger(in, c.key, -1), c.expect) << c.key;
    struct RealCase {
        const char* key;
        double expect;
    } reals[] = {{"r", 2.5}, {"i", 12.0}, {"big", 5e9}, {"s", -1.0}, {"list", -1.0}, {"nope", -1.0}};
    for (auto c : reals)
        EXPECT_EQ(JObject::getDouble(in, c.key, -1.0), c.expect) << c.key;
    EXPECT_EQ(JObject::getInteger(in, "nope"), 0);
    EXPECT_EQ(JObject::getDouble(in, "nope"), 0.0);
    // getObject gives null for a number, null, a list, an object without a recognised class, and
    // the "badbytes" record. A null key is also refused without a lookup failing.
    for (const char* key : {"i", "null", "list", "obj", "badbytes", "nope"})
        EXPECT_EQ(JObject::getObject(in, key), nullptr) << key;
    EXPECT_EQ(JObject::getObject(in, nullptr), nullptr);
    auto* s = dynamic_cast<JString*>(JObject::getObject(in, "s"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s, "text");
    auto* b = dynamic_cast<JBlock*>(JObject::getObject(in, "bytes"));
    ASSERT_NE(b, nullptr);
    // The byte list [0, 255] becomes the two bytes NUL and 0xff. The length is given explicitly
    // because the literal starts with NUL.
    EXPECT_EQ(b->bytes(), std::string("\0\xff", 2));

    // A module reading a record without its keys takes its own defaults.
    JModuleObj* m = make();
    // Entry 2 of the list is factor. A record with no keys leaves the same "factor=2 [1,10]" as a
    // fresh module.
    JDictionary empty;
    m->readContent(empty);
    EXPECT_EQ(shown(*m)[2], "factor=2 [1,10]");
}

// Each refusal must set an error and leave the dictionary without "class", so a failed read leaves
// nothing half-read behind.
TEST_F(ContentTest, UnreadableStateFilesAreRefused) {
    TempFolder dir("hostapi-test");
    struct Case {
        const char* name;
        const char* content; // null: no file
    } cases[] = {
        {"missing", nullptr},
        {"not json", "{\"class\": "},
        {"array", "[1, 2]"},
        {"no class", R"({"content": {}})"},
        {"class not text", R"({"class": 5, "content": {}})"},
        {"content not object", R"({"class": "X", "content": 3})"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path(std::string(c.name) + ".json");
        // The "missing" row has no content, so no file is written for it.
        if (c.content)
            writeAll(path, c.content);
        JDictionary in;
        std::string cls, error;
        EXPECT_FALSE(in.readFile(path, cls, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(in.contains("class"));
    }
    JDictionary in;
    EXPECT_FALSE(in.fromJson("[]"));
    EXPECT_FALSE(in.fromJson(""));
    JOutputStream out;
    // writeFile does not create missing folders, so a path under folders that do not exist fails.
    EXPECT_FALSE(out.writeFile(dir.path("no/such/dir/x.json"), "X"));
}

TEST(FileReplaceTest, NewFilesFollowTheUmaskAndDevicesAreWrittenInPlace) {
    TempFolder dir("hostapi-test");
    // With umask 027 a new file asking for 0666 ends as 0666 & ~027 = 0640. The old mask is put
    // back straight after the write so later tests see the usual umask.
    const mode_t before = umask(027);
    std::string error;
    EXPECT_TRUE(fileReplace::write(dir.path("new.json"), "{}", error)) << error;
    umask(before);
    EXPECT_EQ(std::filesystem::status(dir.path("new.json")).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(readAll(dir.path("new.json")), "{}");
    // Standard output or /dev/null as the file name: nothing to replace there, and no folder to use.
    EXPECT_TRUE(fileReplace::check("/dev/null", error)) << error;
    EXPECT_TRUE(fileReplace::write("/dev/null", "{}", error)) << error;
    EXPECT_FALSE(fileReplace::check(dir.path("no/new.json"), error));
    // The error holds the system's message alone, with no path before it.
    EXPECT_EQ(error, "No such file or directory");
    // The link's target "loop" is relative to the link's own folder, so the link points at itself
    // and opening it fails with too many levels of links.
    std::filesystem::create_symlink("loop", dir.path("loop"));
    EXPECT_FALSE(fileReplace::write(dir.path("loop"), "{}", error));
    EXPECT_EQ(error, "Too many levels of symbolic links");
}

// JArray is built from a null-terminated array of C strings, so the trailing nullptr ends the list
// at size 2. A copy and an appended property are both independent of their source.
TEST_F(ContentTest, ArraysCopyWhatTheyAreGiven) {
    static const char* const texts[] = {"0.5", "1.0", nullptr};
    JArray list(texts);
    ASSERT_EQ(list.size(), 2);
    JArray copy = list;
    static_cast<JString*>(copy.elementAt(0))->str() = "changed";
    EXPECT_EQ(*static_cast<JString*>(list.elementAt(0)), "0.5");
    // Indexes outside 0 to size-1 give null, both one past the end and -1.
    EXPECT_EQ(list.elementAt(2), nullptr);
    EXPECT_EQ(list.elementAt(-1), nullptr);
    JStringProperty p("name", "v");
    list.append(p);
    p.value = "other";
    EXPECT_EQ(static_cast<JStringProperty*>(list.elementAt(2))->value, "v");
    // The cast picks the C-string-array constructor, and a null array gives an empty list.
    EXPECT_EQ(JArray(static_cast<const char* const*>(nullptr)).size(), 0);
}

// paint records each drawing call in g instead of drawing. The face is expected to hold exactly
// two texts, "ECHO" first, and one black outline.
TEST_F(ContentTest, FaceIsRecordedAndWrittenAsSvg) {
    TempFolder dir("hostapi-test");
    JModuleObj* m = make();
    // The prefix mixes XML-special characters, a newline, a control byte and a byte that is not
    // valid UTF-8.
    JStringProperty prefix("prefix", "a<b & \"c\"\n\x01\xff");
    m->updateProperty(prefix);
    JGraphics g;
    JRegion all;
    m->paint(g, 0, 0, all, 1.0);
    std::vector<std::string> texts;
    int outlines = 0;
    for (const auto& c : g.calls()) {
        if (c.op == JGraphics::Op::drawText)
            texts.push_back(c.text);
        if (c.op == JGraphics::Op::drawRect) {
            ++outlines;
            EXPECT_EQ(c.color, JColor::black);
        }
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "ECHO");
    EXPECT_EQ(outlines, 1);
    ASSERT_TRUE(g.writeSVG(dir.path("face.svg"), 160, 120));
    const std::string svg = readAll(dir.path("face.svg"));
    // The written file is byte for byte what svg() returns for the same size.
    EXPECT_EQ(svg, g.svg(160, 120));
    EXPECT_NE(svg.find(">ECHO</text>"), std::string::npos);
    // In the expected text, <, & and " become entities, the newline and the 0x01 byte are gone,
    // and 0xff becomes one replacement character.
    EXPECT_NE(svg.find(">a&lt;b &amp; &quot;c&quot;&#xFFFD;</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"none\" stroke=\"#000000\""), std::string::npos);
    // The green fill covers 120 x 80 at the origin, the size of a default module.
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"120\" height=\"80\" fill=\"#00ff00\"/>"),
              std::string::npos);
    EXPECT_FALSE(g.writeSVG(dir.path("no/dir/face.svg"), 10, 10));
}

TEST(GeometryTest, ConnectorAreasAndPoints) {
    JModuleObj m; // 120 x 80 at the origin
    JLinkObj* none = nullptr;
    (void)none;
    struct Case {
        const char* name;
        JFRect area;
        // Expected left, top, width and height of the connector's area.
        double x, y, w, h;
    } cases[] = {
        {"left middle", m.leftArea(0, 0, 1, 0.1, 0.8, 6), -6, 37, 6, 6},
        {"top second of two", m.topArea(1, 0, 2, 0.25, 0.5, 6), 72, -6, 6, 6},
        {"right first of five", m.rightArea(0, 0, 5, 0.25, 0.5, 6), 120, 21, 6, 6},
        {"count 0 counts as 1", m.rightArea(0, 0, 0, 0.0, 1.0, 4), 120, 38, 4, 4},
    };
    // The expected values fit centre = start + span × (i + 0.5) / count along the side, less half
    // the size. For "left middle" on an 80-high side: start 8, span 64, centre 8 + 32 = 40, so y =
    // 40 - 3 = 37. For "top second of two" on a 120-wide side: 30 + 60 × 1.5 / 2 = 75, so x = 72.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.area.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(c.area.y, c.y) << c.name;
        EXPECT_DOUBLE_EQ(c.area.width, c.w) << c.name;
        EXPECT_DOUBLE_EQ(c.area.height, c.h) << c.name;
    }
    JModuleObj other;
    JLinkObj link(m, 0, other, 0);
    // The point is the centre of the fifth-of-five area on the right edge: 20 + 40 × 0.5 / 5 = 24,
    // at x = 120.
    const JFPoint p = m.rightPoint(0, link, 0, 5, 0.25, 0.5);
    EXPECT_DOUBLE_EQ(p.x, 120);
    EXPECT_DOUBLE_EQ(p.y, 24);
    // The factor 2 scales both the position and the size: 10 becomes 20, and 120 x 80 becomes 240
    // x 160.
    EXPECT_EQ(m.getIExtent(10, 0, 2.0), JRect(20, 0, 240, 160));
    // A NaN position is expected to become 0, and 1e300 is expected to be held at 1000000000.
    EXPECT_EQ(m.getIExtent(std::nan(""), 1e300, 1.0), JRect(0, 1000000000, 120, 80));
}

TEST(GeometryTest, ColoursAndButtons) {
    // Full components stay at 255, 100 becomes 142, and small values rise to 4: black becomes (4,
    // 4, 4) and 1 becomes 4. A zero beside non-zero components stays 0.
    EXPECT_EQ(JColor::green.brighter(), JColor(0, 255, 0));
    EXPECT_EQ(JColor(100, 0, 1).brighter(), JColor(142, 0, 4));
    EXPECT_EQ(JColor::black.brighter(), JColor(4, 4, 4));
    // Components outside 0 to 255 are clamped to the nearest end.
    EXPECT_EQ(JColor(300, -5, 7), JColor(255, 0, 7));
    JComponent palette;
    JModuleObj m;
    // A palette gets the class name as a button. A null palette is ignored.
    m.addButton(&palette);
    m.addButton(nullptr);
    EXPECT_EQ(palette.buttons(), std::vector<std::string>{"JModuleObj"});
}

TEST(DebugTest, TextsGoToTheSink) {
    std::vector<std::string> seen;
    // The sink captures seen by reference, so it is cleared before seen goes out of scope.
    // Otherwise a later debug call would reach a dead lambda.
    JComponent::setDebugSink([&](const std::string& t) { seen.push_back(t); });
    JComponent::debug("$GPGLL,4916.45,N");
    JComponent::setDebugSink(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"$GPGLL,4916.45,N"});
}

} // namespace
