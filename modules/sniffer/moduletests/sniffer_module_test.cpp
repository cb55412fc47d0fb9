// The node sniffer module through the host layer: registration, life cycle, clock edges, outputs,
// face, properties and saved state, with real node and port files on disk. No receiver runs here.
#include "SnifferHarness.h"

#include <cstdio>
#include <ctime>

namespace {

// A comment line and two port lines. The second line carries a fourth field and still counts, as
// the drawn "2 ports" shows.
const char* const twoPorts = "# label group port\n"
                             "north 239.255.7.1 47001\n"
                             "south 239.255.7.2 47002 extra\n";

// extra holds the filter for file properties, "lower,upper" for integers, "width,decimals" for
// reals, and the list's texts joined for list properties.
struct PropertyView {
    std::string name;
    std::string className;
    std::string value;
    std::string extra;
};

// The module's properties behind the host's own, as text.
std::vector<PropertyView> moduleProperties(JModuleObj& module) {
    std::vector<PropertyView> out;
    JArray list = module.getProperties();
    // Starts at 1 to skip the host's entry in front of the module's seven.
    for (int i = 1; i < list.size(); ++i) {
        JObject* o = list.elementAt(i);
        PropertyView v{static_cast<JProperty*>(o)->getName().str(), o->className(), "", ""};
        // %g drops trailing zeros, so 2.0 prints as "2" and 1.5 as "1.5". The expected texts rely
        // on this.
        char text[64];
        if (auto* f = dynamic_cast<JFileProperty*>(o)) {
            v.value = f->value.str();
            v.extra = f->filter.str();
        } else if (auto* n = dynamic_cast<JIntegerProperty*>(o)) {
            v.value = std::to_string(n->value);
            v.extra = std::to_string(n->lower) + "," + std::to_string(n->upper);
        } else if (auto* r = dynamic_cast<JRealProperty*>(o)) {
            std::snprintf(text, sizeof text, "%g", r->value);
            v.value = text;
            v.extra = std::to_string(r->width) + "," + std::to_string(r->decimals);
        } else if (auto* l = dynamic_cast<JIntegerListProperty*>(o)) {
            v.value = std::to_string(l->value);
            for (int k = 0; k < l->list.size(); ++k) {
                v.extra += static_cast<JString*>(l->list.elementAt(k))->str();
            }
        }
        out.push_back(v);
    }
    return out;
}

std::string propertyValue(JModuleObj& module, const std::string& name) {
    for (const PropertyView& v : moduleProperties(module)) {
        if (v.name == name) {
            return v.value;
        }
    }
    return "<none>";
}

// The three texts that draw shows.
std::vector<std::string> drawnTexts(JModuleObj& module) {
    JGraphics g;
    // The rectangle is 100 by 100 at the origin; the texts come back in drawing order.
    module.draw(g, 0, 0, 100, 100);
    std::vector<std::string> texts;
    for (const JGraphics::Call& c : g.calls()) {
        texts.push_back(c.text);
    }
    return texts;
}

// The JSON text of the written content, for comparing whole saved states or searching for a key.
std::string saved(JModuleObj& module) {
    JOutputStream out;
    module.writeContent(out);
    return out.toJson();
}

// A failed ASSERT here returns only from this helper, and the calling test goes on.
void restore(JModuleObj& module, const std::string& json) {
    JDictionary in;
    ASSERT_TRUE(in.fromJson(json));
    module.readContent(in);
}

} // namespace

// Loading adds exactly one class. The prototype has two inputs and no outputs, since outputs come
// only from a loaded node file.
TEST(SnifferModule, RegistersItsPrototypeWhenTheLibraryLoads) {
    const std::vector<std::string>& added = loadSnifferLibrary();
    ASSERT_EQ(added, std::vector<std::string>{snifferClass});
    const auto* prototype = dynamic_cast<const JModuleObj*>(JRegistry::instance().find(snifferClass));
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->className(), snifferClass);
    EXPECT_EQ(prototype->inputCount, 2);
    EXPECT_EQ(prototype->outputCount, 0);
    EXPECT_EQ(prototype->moduleColor, JColor::green.brighter());

    // addButton puts one palette button named by the class.
    JComponent palette;
    std::unique_ptr<JObject> working = JRegistry::instance().create(snifferClass);
    static_cast<JModuleObj*>(working.get())->addButton(&palette);
    EXPECT_EQ(palette.buttons(), std::vector<std::string>{snifferClass});
}

TEST(SnifferModule, FreshModuleListsItsSevenPropertiesWithTheirLimits) {
    SnifferRig rig;
    const std::vector<PropertyView> expected = {
        {"node file name", "JFileProperty", "", "*.nod"},
        {"port file name", "JFileProperty", "", "*.mcp"},
        {"MAX packet size", "JIntegerProperty", "250", "20,300"},
        {"packet buffer size", "JIntegerProperty", "20", "10,100"},
        {"medium threshold", "JRealProperty", "2", "5,3"},
        {"bad threshold", "JRealProperty", "4", "5,3"},
        {"version", "JIntegerListProperty", "0", "0.5"},
    };
    const std::vector<PropertyView> got = moduleProperties(*rig.sniffer);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].className, expected[i].className) << i;
        EXPECT_EQ(got[i].value, expected[i].value) << i;
        EXPECT_EQ(got[i].extra, expected[i].extra) << i;
    }
    // The count confirms that the module adds exactly seven properties to the host's own.
    EXPECT_EQ(rig.sniffer->getProperties().size(), JAddObj().getProperties().size() + 7);
}

// Names read from saved content before startup are kept and loaded by startup, unlike property
// edits made before startup.
TEST(SnifferModule, StartupLoadsNodeAndPortFilesAndPublishesEveryNodeOnARisingEdge) {
    TempFolder dir;
    SnifferRig rig;
    ASSERT_EQ(rig.sniffer->outputCount, 0);
    // Without a manager the file names are dropped; they are taken from saved content instead.
    restore(*rig.sniffer, "{\"node file name\": \"" +
                              dir.write("a.nod", "7\n#x\n\n12 alpha\n1000 top\n1001 no\n") +
                              "\", \"port file name\": \"" + dir.write("a.mcp", twoPorts) +
                              "\", \"medium threshold\": 2.0, \"bad threshold\": 4.0}");
    EXPECT_EQ(rig.sniffer->outputCount, 0);
    rig.start();
    // 18 outputs: 3 nodes, each with 6 outputs.
    ASSERT_EQ(rig.sniffer->outputCount, 18);
    EXPECT_EQ(drawnTexts(*rig.sniffer), (std::vector<std::string>{"KRN", "2 ports", "3 nodes"}));

    OutputRecorder& out = rig.record();
    // One rising edge announces every output once.
    EXPECT_EQ(rig.announcementsOfOneClock(1), 18);
    const int ids[] = {7, 12, 1000};
    // A node never heard has idle time counted from the epoch, so it lies within a minute of the
    // wall clock.
    const double now = static_cast<double>(std::time(nullptr));
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(out.integer(6 * s + 0), ids[s]);
        EXPECT_EQ(out.real(6 * s + 1), 0.0);
        EXPECT_EQ(out.real(6 * s + 2), 0.0);
        EXPECT_EQ(out.integer(6 * s + 3), 0);
        EXPECT_EQ(out.integer(6 * s + 4), 2); // never heard: bad
        // Never heard: the idle time counts from 1970.
        EXPECT_NEAR(out.real(6 * s + 5), now, 60.0);
    }
}

// The clock starts at zero, so the first value is an edge if it is non-zero. In {5, 0, 7}, 5 rises
// and 7 rises again, giving 2. In {-1, 0, -3, -3}, -1 and the first -3 rise and the repeat does
// not, also 2.
TEST(SnifferModule, OnlyAChangeFromZeroToNonZeroIsAnEdge) {
    struct Case {
        std::vector<int> clock;
        int edges;
    };
    const Case cases[] = {
        {{1, 1, 0, 1}, 2}, {{1, 5}, 1},          {{0, 0}, 0},
        {{5, 0, 7}, 2},    {{-1, 0, -3, -3}, 2}, {{0, 1, 0, 1, 0, 1}, 3},
    };
    TempFolder dir;
    // Two nodes, so each edge announces 12 outputs.
    const std::string nodes = dir.write("n.nod", nodeLines(1, 2));
    for (const Case& c : cases) {
        SnifferRig rig;
        rig.start();
        ASSERT_EQ(rig.setFile("node file name", nodes), 1);
        rig.record();
        int announced = 0;
        for (int v : c.clock) {
            announced += rig.announcementsOfOneClock(v);
        }
        EXPECT_EQ(announced, c.edges * 12) << "sequence of " << c.clock.size() << " starting " << c.clock[0];
    }
}

// Only 128 slots exist, so 128 × 6 = 768 outputs. 767 is the last output, and 768 reads "ERROR".
// Slot 127 holds id 228, which is 127 past the first id 101.
TEST(SnifferModule, TwoHundredNodesGiveOneHundredTwentyEightSlots) {
    TempFolder dir;
    SnifferRig rig;
    rig.start();
    ASSERT_EQ(rig.setFile("node file name", dir.write("big.nod", nodeLines(101, 200))), 1);
    ASSERT_EQ(rig.sniffer->outputCount, 768);
    EXPECT_EQ(drawnTexts(*rig.sniffer)[2], "200 nodes");
    EXPECT_EQ(rig.sniffer->outputTag(767).str(), "idle time of node 127\n");
    EXPECT_EQ(rig.sniffer->outputTag(768).str(), "ERROR");
    OutputRecorder& out = rig.record();
    EXPECT_EQ(rig.announcementsOfOneClock(1), 768);
    EXPECT_EQ(out.integer(0), 101);
    EXPECT_EQ(out.integer(6 * 127), 228);
}

// The copy has the settings and the output count, but it draws 0 ports and 0 nodes, and a pull
// leaves the value (-5) unchanged.
TEST(SnifferModule, ACloneHasTheSettingsButNoManager) {
    TempFolder dir;
    SnifferRig rig;
    rig.start();
    ASSERT_EQ(rig.setFile("node file name", dir.write("n.nod", nodeLines(4, 3))), 1);
    ASSERT_EQ(rig.set<JRealProperty>("bad threshold", 6.5), 1);
    std::unique_ptr<JModuleObj> copy(static_cast<JModuleObj*>(rig.sniffer->clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), snifferClass);
    EXPECT_EQ(copy->outputCount, 18);
    EXPECT_EQ(propertyValue(*copy, "bad threshold"), "6.5");
    EXPECT_EQ(propertyValue(*copy, "node file name"), propertyValue(*rig.sniffer, "node file name"));
    EXPECT_EQ(drawnTexts(*copy), (std::vector<std::string>{"KRN", "0 ports", "0 nodes"}));
    JIntegerData id;
    id.value() = -5;
    JLinkObj link(*rig.driver, 0, *copy, 0);
    copy->access(0, link, id);
    EXPECT_EQ(id.value(), -5);
}

// Names that do not exist, files with nothing but comments, and port files with no line of three
// fields are all cleared. A good node file keeps its name next to a cleared port file.
TEST(SnifferModule, UnusableFileNamesAreClearedAtStartup) {
    TempFolder dir;
    const std::string comments = dir.write("c.nod", "# only\n   # comments\n\n");
    const std::string good = dir.write("g.nod", nodeLines(1, 2));
    struct Case {
        std::string node;
        std::string port;
        int outputs;
        std::string nodeAfter;
        std::string portAfter;
    };
    const Case cases[] = {
        {"x", "y", 0, "", ""},
        {dir.path("missing.nod"), dir.path("missing.mcp"), 0, "", ""},
        {comments, dir.write("c.mcp", "#a 239.1.1.1 5000\nonly two\n"), 0, "", ""},
        {good, dir.path("missing.mcp"), 12, good, ""},
    };
    for (const Case& c : cases) {
        SnifferRig rig;
        restore(*rig.sniffer,
                "{\"node file name\": \"" + c.node + "\", \"port file name\": \"" + c.port + "\"}");
        rig.start();
        EXPECT_EQ(rig.sniffer->outputCount, c.outputs) << c.node;
        EXPECT_EQ(propertyValue(*rig.sniffer, "node file name"), c.nodeAfter);
        EXPECT_EQ(propertyValue(*rig.sniffer, "port file name"), c.portAfter);
    }
}

TEST(SnifferModule, PropertyEditsFollowTheirRules) {
    TempFolder dir;
    const std::string three = dir.write("three.nod", nodeLines(20, 3));
    const std::string five = dir.write("five.nod", nodeLines(30, 5));
    const std::string ports = dir.write("p.mcp", twoPorts);
    SnifferRig rig;

    // Before startup: file names are dropped, sizes and thresholds kept.
    int repaints = rig.sniffer->repaintCount();
    // Before startup the edit reports 1 and repaints, but the name is not kept.
    EXPECT_EQ(rig.setFile("node file name", three), 1);
    EXPECT_EQ(rig.sniffer->repaintCount(), repaints + 1);
    EXPECT_EQ(rig.sniffer->outputCount, 0);
    EXPECT_EQ(propertyValue(*rig.sniffer, "node file name"), "");

    rig.start();
    struct Step {
        std::string name;
        std::string value;
        unsigned char result;
        int outputs;
        std::string nodeFile;
        int repaintsAdded;
    };
    // Every file edit reports 1 and repaints once. A node file that cannot be loaded leaves the
    // previous file's name and 30 outputs in place.
    const Step steps[] = {
        {"node file name", three, 1, 18, three, 1},
        {"node file name", five, 1, 30, five, 1},
        {"node file name", dir.path("none.nod"), 1, 30, five, 1},
        {"node file name", three, 1, 18, three, 1},
        {"port file name", ports, 1, 18, three, 1},
        {"port file name", dir.path("none.mcp"), 1, 18, three, 1},
    };
    for (const Step& s : steps) {
        repaints = rig.sniffer->repaintCount();
        EXPECT_EQ(rig.setFile(s.name, s.value), s.result) << s.value;
        EXPECT_EQ(rig.sniffer->outputCount, s.outputs) << s.value;
        EXPECT_EQ(propertyValue(*rig.sniffer, "node file name"), s.nodeFile) << s.value;
        EXPECT_EQ(rig.sniffer->repaintCount(), repaints + s.repaintsAdded) << s.value;
    }
    // The port file that loaded keeps its name; the one that failed left none loaded.
    EXPECT_EQ(propertyValue(*rig.sniffer, "port file name"), ports);
    EXPECT_EQ(drawnTexts(*rig.sniffer)[1], "0 ports");

    repaints = rig.sniffer->repaintCount();
    EXPECT_EQ(rig.set<JIntegerProperty>("MAX packet size", 100), 1);
    // Size and threshold edits are stored without any range check and cause no repaint.
    EXPECT_EQ(rig.set<JIntegerProperty>("packet buffer size", 5000), 1); // no range test
    EXPECT_EQ(rig.set<JRealProperty>("medium threshold", 1.5), 1);
    EXPECT_EQ(rig.set<JRealProperty>("bad threshold", 6.5), 1);
    EXPECT_EQ(rig.sniffer->repaintCount(), repaints);
    EXPECT_EQ(propertyValue(*rig.sniffer, "MAX packet size"), "100");
    EXPECT_EQ(propertyValue(*rig.sniffer, "packet buffer size"), "5000");
    EXPECT_EQ(propertyValue(*rig.sniffer, "medium threshold"), "1.5");
    EXPECT_EQ(propertyValue(*rig.sniffer, "bad threshold"), "6.5");
    // Saved JSON has no space after the colon.
    EXPECT_NE(saved(*rig.sniffer).find("\"bad threshold\":6.5"), std::string::npos);

    // Names that are not the module's, and the version, change nothing.
    const std::string before = saved(*rig.sniffer);
    // Editing version, editing an unknown name, or editing a known name with a property of another
    // class each report 0 and leave the saved state identical.
    EXPECT_EQ(rig.set<JIntegerListProperty>("version", 0), 0);
    JIntegerProperty stranger("colour", 3, 0, 9);
    EXPECT_EQ(rig.sniffer->updateProperty(stranger), 0);
    JStringProperty wrongKind("MAX packet size", "12");
    EXPECT_EQ(rig.sniffer->updateProperty(wrongKind), 0);
    EXPECT_EQ(saved(*rig.sniffer), before);
    // The host's own property is the host's.
    EXPECT_EQ(rig.set<JStringProperty>("label", JString("yard")), 1);
}

// After the failed reload the 12 outputs remain, but no slot has a node. An edge announces
// nothing, node-id outputs (o % 6 == 0) pull as 0, and every other output leaves the 77 in place.
TEST(SnifferModule, SlotsWithoutNodesAfterAFailedReloadKeepTheirValuesAndPublishNothing) {
    TempFolder dir;
    SnifferRig rig;
    rig.start();
    ASSERT_EQ(rig.setFile("node file name", dir.write("n.nod", nodeLines(8, 2))), 1);
    ASSERT_EQ(rig.setFile("node file name", dir.path("gone.nod")), 1);
    ASSERT_EQ(rig.sniffer->outputCount, 12);
    OutputRecorder& out = rig.record();
    EXPECT_EQ(rig.announcementsOfOneClock(1), 0);
    JLinkObj link(*rig.sniffer, 0, out, 0);
    for (int o = 0; o < 12; ++o) {
        std::unique_ptr<JDataType> value = makeValue(rig.sniffer->outputType(o));
        if (value->type() == JIntegerData::id) {
            static_cast<JIntegerData&>(*value).value() = 77;
        } else {
            static_cast<JRealData&>(*value).value() = 77.0;
        }
        rig.sniffer->access(o, link, *value);
        EXPECT_EQ(valueText(*value), o % 6 == 0 ? "0" : "77") << o;
    }
}

TEST(SnifferModule, AccessOutsideTheOutputsOrAfterCloseLeavesTheValue) {
    TempFolder dir;
    SnifferRig rig;
    rig.start();
    ASSERT_EQ(rig.setFile("node file name", dir.write("n.nod", nodeLines(3, 2))), 1);
    OutputRecorder& out = rig.record();
    JLinkObj link(*rig.sniffer, 0, out, 0);
    auto pulled = [&](int output) {
        JIntegerData v;
        v.value() = 4242;
        rig.sniffer->access(output, link, v);
        return v.value();
    };
    // With nodeLines(3, 2), output 0 is node id 3 and output 6 is node id 4.
    EXPECT_EQ(pulled(0), 3);
    EXPECT_EQ(pulled(6), 4);
    // Indices just past the end, negative ones, and the int extremes all leave the sentinel 4242.
    for (int o : {12, 13, -1, -6, 1 << 30, -2147483647 - 1}) {
        EXPECT_EQ(pulled(o), 4242) << o;
    }
    // A value of another kind than the output's goes through the host's conversion.
    JRealData asReal;
    rig.sniffer->access(6, link, asReal);
    EXPECT_EQ(asReal.value(), 4.0);

    // After close there are no announcements, pulls leave values untouched, and the face shows 0
    // nodes.
    rig.sniffer->close();
    EXPECT_EQ(rig.announcementsOfOneClock(0), 0);
    EXPECT_EQ(rig.announcementsOfOneClock(1), 0);
    EXPECT_EQ(pulled(0), 4242);
    EXPECT_EQ(drawnTexts(*rig.sniffer)[2], "0 nodes");
    // A closed module works again only once saved content has been read and it is started anew.
    rig.sniffer->startup();
    // Setting the clock to 0 first makes the following 1 a rising edge.
    rig.driver->clock(0);
    EXPECT_EQ(rig.announcementsOfOneClock(1), 0);
    restore(*rig.sniffer, "{}");
    rig.driver->clock(0);
    // The expected count is 12 outputs plus the test's own second link on output 0.
    EXPECT_EQ(rig.announcementsOfOneClock(1), 12 + 1); // output 0 has this test's link too
}

// A second startup builds a new manager from the stored names: 4 nodes give 24 outputs, announced
// on one edge.
TEST(SnifferModule, ASecondStartupReplacesTheManager) {
    TempFolder dir;
    const std::string nodes = dir.write("n.nod", nodeLines(1, 4));
    const std::string ports = dir.write("p.mcp", twoPorts);
    SnifferRig rig;
    restore(*rig.sniffer, "{\"node file name\": \"" + nodes + "\", \"port file name\": \"" + ports + "\"}");
    rig.start();
    rig.sniffer->startup();
    EXPECT_EQ(rig.sniffer->outputCount, 24);
    EXPECT_EQ(drawnTexts(*rig.sniffer), (std::vector<std::string>{"KRN", "2 ports", "4 nodes"}));
    rig.record();
    EXPECT_EQ(rig.announcementsOfOneClock(1), 24);
}

TEST(SnifferModule, SavedStateRoundTripsThroughAJsonFile) {
    TempFolder dir;
    const std::string nodes = dir.write("n.nod", nodeLines(50, 3));
    const std::string ports = dir.write("p.mcp", twoPorts);
    SnifferRig first;
    first.start();
    ASSERT_EQ(first.setFile("node file name", nodes), 1);
    ASSERT_EQ(first.setFile("port file name", ports), 1);
    ASSERT_EQ(first.set<JIntegerProperty>("MAX packet size", 120), 1);
    ASSERT_EQ(first.set<JIntegerProperty>("packet buffer size", 40), 1);
    ASSERT_EQ(first.set<JRealProperty>("medium threshold", 1.25), 1);
    ASSERT_EQ(first.set<JRealProperty>("bad threshold", 3.75), 1);
    JOutputStream out;
    first.sniffer->writeContent(out);
    const std::string file = dir.path("state.json");
    // The file records the class name, and readFile hands it back as savedClass.
    ASSERT_TRUE(out.writeFile(file, snifferClass));

    JDictionary in;
    std::string savedClass;
    std::string error;
    ASSERT_TRUE(in.readFile(file, savedClass, error)) << error;
    EXPECT_EQ(savedClass, snifferClass);
    for (const char* key : {"node file name", "port file name", "MAX packet size", "packet buffer size",
                            "medium threshold", "bad threshold"}) {
        EXPECT_TRUE(in.contains(key)) << key;
    }
    // version is not saved.
    EXPECT_FALSE(in.contains("version"));

    // Into a started module: both files load at once, output 0 is announced once, no repaint.
    SnifferRig second;
    second.start();
    // A one-node file gives output 0 a link to record. Reading the content then loads three nodes,
    // and output 0 is announced once.
    ASSERT_EQ(second.setFile("node file name", dir.write("one.nod", "9\n")), 1);
    OutputRecorder& out0 = second.record();
    const int repaints = second.sniffer->repaintCount();
    second.sniffer->readContent(in);
    EXPECT_EQ(out0.announcements, 1);
    EXPECT_EQ(second.sniffer->repaintCount(), repaints);
    EXPECT_EQ(second.sniffer->outputCount, 18);
    EXPECT_EQ(moduleProperties(*second.sniffer).size(), 7u);
    const auto a = moduleProperties(*first.sniffer);
    const auto b = moduleProperties(*second.sniffer);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].value, b[i].value) << a[i].name;
    }
    EXPECT_EQ(drawnTexts(*second.sniffer), (std::vector<std::string>{"KRN", "2 ports", "3 nodes"}));
}

// Keys that are absent or of the wrong JSON type leave the file names as they are and set sizes
// and thresholds to 0. The port name stays empty because it was never set.
TEST(SnifferModule, AbsentKeysLeaveNamesAndZeroSizesAndThresholds) {
    TempFolder dir;
    SnifferRig rig;
    rig.start();
    const std::string nodes = dir.write("n.nod", nodeLines(1, 1));
    ASSERT_EQ(rig.setFile("node file name", nodes), 1);
    struct Case {
        std::string json;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"{}", {nodes, "", "0", "0", "0", "0", "0"}},
        {"{\"MAX packet size\": \"big\", \"bad threshold\": [1], \"node file name\": 5}",
         {nodes, "", "0", "0", "0", "0", "0"}},
        {"{\"packet buffer size\": 33, \"medium threshold\": 0.5}", {nodes, "", "0", "33", "0.5", "0", "0"}},
    };
    for (const Case& c : cases) {
        restore(*rig.sniffer, c.json);
        std::vector<std::string> values;
        for (const PropertyView& v : moduleProperties(*rig.sniffer)) {
            values.push_back(v.value);
        }
        EXPECT_EQ(values, c.values) << c.json;
    }
    // A restored name that cannot be loaded is kept and tried again by the next startup.
    SnifferRig later;
    // A name restored before startup is kept even though the file does not exist yet. The file is
    // written afterwards, so startup loads 2 nodes and 12 outputs.
    restore(*later.sniffer, "{\"node file name\": \"" + dir.path("later.nod") + "\"}");
    EXPECT_EQ(propertyValue(*later.sniffer, "node file name"), dir.path("later.nod"));
    dir.write("later.nod", nodeLines(5, 2));
    later.start();
    EXPECT_EQ(later.sniffer->outputCount, 12);
}

TEST(SnifferModule, PinsTagsAndTypes) {
    TempFolder dir;
    SnifferRig rig;
    EXPECT_EQ(rig.sniffer->outputTag(0).str(), "ERROR");
    EXPECT_EQ(rig.sniffer->outputType(1), JRealData::id);
    // Before startup the output areas are spaced for six positions.
    EXPECT_EQ(rig.sniffer->outputArea(0).y, rig.sniffer->rightArea(0, 0, 1, 0.01, 0.99, 6).y);
    rig.start();
    ASSERT_EQ(rig.setFile("node file name", dir.write("n.nod", nodeLines(40, 3))), 1);
    JModuleObj& m = *rig.sniffer;

    struct Tag {
        int index;
        const char* input;
        const char* output;
        int outputType;
    };
    const Tag tags[] = {
        {0, "clock", "node id of node 0\n", JIntegerData::id},
        {1, "on off", "latitude of node 0\n", JRealData::id},
        {2, "ERROR", "longitude of node 0\n", JRealData::id},
        {3, "ERROR", "utc of node 0\n", JIntegerData::id},
        {4, "ERROR", "health of node 0\n", JIntegerData::id},
        {5, "ERROR", "idle time of node 0\n", JRealData::id},
        {6, "ERROR", "node id of node 1\n", JIntegerData::id},
        {7, "ERROR", "latitude of node 1\n", JRealData::id},
        {17, "ERROR", "idle time of node 2\n", JRealData::id},
        {18, "ERROR", "ERROR", JIntegerData::id},
        {23, "ERROR", "ERROR", JRealData::id},
        {-1, "ERROR", "ERROR", JIntegerData::id},
    };
    // Past the last output the type still alternates by index: 18 is integer and 23 is real. Every
    // input is integer, faces are 1 for inputs and 2 for outputs, and every output accepts links.
    for (const Tag& t : tags) {
        EXPECT_EQ(m.inputTag(t.index).str(), t.input) << t.index;
        EXPECT_EQ(m.outputTag(t.index).str(), t.output) << t.index;
        EXPECT_EQ(m.outputType(t.index), t.outputType) << t.index;
        EXPECT_EQ(m.inputType(t.index), JIntegerData::id) << t.index;
        EXPECT_EQ(m.inputFace(t.index), 1);
        EXPECT_EQ(m.outputFace(t.index), 2);
        EXPECT_TRUE(m.outputAllowed(t.index));
    }

    // Connectors: inputs share the middle half of the top face, outputs the right face in 19
    // positions, of which the last is empty.
    m.x = 10;
    m.y = 20;
    m.width = 120;
    m.height = 400;
    OutputRecorder& out = rig.record();
    JLinkObj link(m, 17, out, 17);
    for (int i : {0, 1, 2, -1}) {
        const JFRect a = m.inputArea(i);
        const JFRect e = m.topArea(i, 0, 2, 0.25, 0.5, 6);
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_EQ(a.width, e.width);
        EXPECT_EQ(m.inputPoint(i, link).x, m.topPoint(i, link, 0, 2, 0.25, 0.5).x);
    }
    // 18 outputs spread over 19 positions; index 18 is the empty one.
    for (int o : {0, 17, 18, -1}) {
        const JFRect a = m.outputArea(o);
        const JFRect e = m.rightArea(o, 0, 19, 0.01, 0.99, 6);
        EXPECT_EQ(a.x, e.x);
        EXPECT_EQ(a.y, e.y);
        EXPECT_EQ(a.height, e.height);
        EXPECT_EQ(m.outputPoint(o, link).y, m.rightPoint(o, link, 0, 19, 0.01, 0.99).y);
    }

    // The driver holds both inputs: no second link to either.
    EXPECT_FALSE(m.inputAllowed(0));
    EXPECT_FALSE(m.inputAllowed(1));
    EXPECT_TRUE(m.inputAllowed(2));
    rig.host.unlink(m.inputSet(1).linkAt(0));
    EXPECT_FALSE(m.inputAllowed(0));
    EXPECT_TRUE(m.inputAllowed(1));
}

// The row height is h / 3 in integer division: 100 gives 33, 11 gives 3, and INT_MAX gives
// 715827882. Rows are placed without overflow, even for a negative y.
TEST(SnifferModule, DrawRowsUseIntegerArithmetic) {
    SnifferRig rig;
    struct Case {
        int y;
        int h;
        int top1, top2, top3, rowHeight;
    };
    const Case cases[] = {
        {0, 100, 8, 33, 58, 33},
        {0, 35, 2, 11, 21, 11},
        {5, 11, 5, 8, 12, 3},
        {0, 0, 0, 0, 0, 0},
        {0, 2147483647, 178956970, 715827882, 1252698794, 715827882},
        {-40, 12, -39, -36, -33, 4},
    };
    for (const Case& c : cases) {
        JGraphics g;
        rig.sniffer->draw(g, 3, c.y, 50, c.h);
        ASSERT_EQ(g.calls().size(), 3u);
        const int tops[] = {c.top1, c.top2, c.top3};
        const char* texts[] = {"KRN", "0 ports", "0 nodes"};
        for (int r = 0; r < 3; ++r) {
            const JGraphics::Call& call = g.calls()[static_cast<size_t>(r)];
            EXPECT_EQ(call.op, JGraphics::Op::drawText);
            EXPECT_EQ(call.text, texts[r]);
            EXPECT_EQ(call.x, 3);
            EXPECT_EQ(call.y, tops[r]) << "h " << c.h << " row " << r;
            EXPECT_EQ(call.width, 50);
            EXPECT_EQ(call.height, c.rowHeight) << "h " << c.h;
        }
    }
}

// The square is drawn last, at the extent offset by depth2 and depth2 in size.
TEST(SnifferModule, PaintAddsTheModuleColouredSquareLast) {
    SnifferRig rig;
    JModuleObj& m = *rig.sniffer;
    m.x = 30;
    m.y = 40;
    for (int depth : {3, 5}) {
        JModuleObj::depth2 = depth;
        JGraphics g;
        JRegion all;
        m.paint(g, 2.0, 1.0, all, 1.0);
        const JRect e = m.getIExtent(2.0, 1.0, 1.0);
        ASSERT_GE(g.calls().size(), 2u);
        const JGraphics::Call& square = g.calls().back();
        EXPECT_EQ(square.op, JGraphics::Op::fill3DRect);
        EXPECT_EQ(square.color, JColor::green.brighter());
        EXPECT_EQ(square.x, e.x + depth);
        EXPECT_EQ(square.y, e.y + depth);
        EXPECT_EQ(square.width, depth);
        EXPECT_EQ(square.height, depth);
        EXPECT_EQ(square.extra, 3);
        // The host's own body and texts come first.
        EXPECT_EQ(g.calls().front().op, JGraphics::Op::setColor);
    }
    // depth2 is static and shared, so it is reset to 3 for whatever runs next in the process.
    JModuleObj::depth2 = 3;
}
