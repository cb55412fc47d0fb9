// The GPS port module as the host sees it: loaded from its library, fed through a link, its
// announcements pulled by a linked module.
#include "FeederObj.h"
#include "GpsSentenceReader.h"
#include "RecorderObj.h"

#include <hostapi/JModuleHost.h>
#include <hostapi/JModuleLibrary.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A feeder linked to both inputs of a JSATFIX instance, and a recorder linked to its five outputs.
class Rig {
  public:
    // The static local loads the library once per process, and later rigs reuse that result. Each
    // rig then creates and starts a JSATFIX instance and wires it. The global debug sink prefixes
    // echoes with "debug:" and puts them in the same vector the recorder fills, so echoes and
    // announcements appear in the order they happen.
    Rig() {
        static const bool loaded = [] {
            std::vector<std::string> added;
            std::string error;
            return JModuleLibrary::load(JSATFIX_LIBRARY, added, error);
        }();
        EXPECT_TRUE(loaded);
        std::string error;
        gps = host.create("JSATFIX", error);
        EXPECT_NE(gps, nullptr) << error;
        host.startup(*gps);
        wire(*gps);
        JComponent::setDebugSink([this](const std::string& line) { events.push_back("debug:" + line); });
    }
    // Clears the global sink because its lambda captures this rig, which is being destroyed.
    ~Rig() { JComponent::setDebugSink({}); }

    // Links a fresh feeder and recorder to module.
    void wire(JModuleObj& module) {
        // adopt hands back a base pointer, and the cast recovers FeederObj so its send methods can
        // be used. Feeder output 0 feeds the byte input and output 1 feeds the echo switch.
        feeder = static_cast<FeederObj*>(host.adopt(std::make_unique<FeederObj>()));
        recorder = host.adopt(std::make_unique<RecorderObj>(events));
        EXPECT_NE(host.link(*feeder, 0, module, 0), nullptr);
        EXPECT_NE(host.link(*feeder, 1, module, 1), nullptr);
        // Output o goes to recorder input o, so RecorderObj::kind(o) matches the module's output
        // type for each index.
        for (int o = 0; o < 5; ++o) {
            outputs[o] = host.link(module, o, *recorder, o);
            EXPECT_NE(outputs[o], nullptr);
        }
    }

    // The five outputs as a consumer pulls them now: "lat|lon|sats|flat|flon".
    std::string state() {
        // Pulls every output now, independent of any announcement, in the same format the recorder
        // uses for events.
        std::string s;
        for (int o = 0; o < 5; ++o)
            s += (o ? "|" : "") + RecorderObj::pull(*outputs[o], o);
        return s;
    }

    JModuleHost host;
    JModuleObj* gps = nullptr;
    FeederObj* feeder = nullptr;
    JModuleObj* recorder = nullptr;
    JLinkObj* outputs[5] = {};
    std::vector<std::string> events;
};

// Same layout as the reader-level cases: chunks are sent one by one through the feeder, and debug
// is sent to input 1 first.
struct Case {
    const char* name;
    std::vector<std::string> chunks;
    int debug;
    std::vector<std::string> events;
    std::string finalState; // latitude text | longitude text | satellites | flat | flon
};

const std::string ggaMunich = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
const std::vector<std::string> munichEvents = {"0:48 07.038 N", "1:011 31.000 E", "3:48.1173",
                                               "4:11.5166666666667"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Through the module, a line longer than 199 characters is echoed cut to 199 and still parsed, and
// the lines after it survive. In "overLongLineOverThreeChunks" the echo is 10 + 150 x + 39 y = 199
// characters; the remaining y and z characters are dropped up to the newline, and the next line is
// read normally.
const std::vector<Case> cases = {
    {"gga", {ggaMunich + "\r\n"}, 0, munichEvents, "48 07.038 N|011 31.000 E|0|48.1173|11.5166666666667"},
    {"gllWestStaysPositive",
     {"$GPGLL,4916.45,N,12311.12,W,225444,A\r\n"},
     0,
     {"0:49 16.45 N", "1:123 11.12 W", "3:49.2741666666667", "4:123.185333333333"},
     "49 16.45 N|123 11.12 W|0|49.2741666666667|123.185333333333"},
    {"southWestTexts",
     {"$GPGGA,123519,4807.038,S,01131.000,W,1,08\n"},
     0,
     {"0:48 07.038 S", "1:011 31.000 W", "3:48.1173", "4:11.5166666666667"},
     "48 07.038 S|011 31.000 W|0|48.1173|11.5166666666667"},
    {"gsvColumnEight",
     {"$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00\r\n"},
     0,
     {"2:11"},
     "||11|10|20"},
    {"gsvShort", {"$GPGSV,1,1,03\r\n"}, 0, {"2:3"}, "||3|10|20"},
    {"gsvAlone", {"$GPGSV,3,1,11\r\n$GPGSV\r\n"}, 0, {"2:11", "2:0"}, "||0|10|20"},
    {"gsvKeepsPosition",
     {ggaMunich + "\r\n$GPGSV,2,1,07\r\n"},
     0,
     join(munichEvents, {"2:7"}),
     "48 07.038 N|011 31.000 E|7|48.1173|11.5166666666667"},
    {"noFixGll", {"$GPGLL,,,,,,V,N\r\n"}, 0, {"0: ,", "1: ,", "3:0", "4:0"}, " ,| ,|0|0|0"},
    {"noFixGga", {"$GPGGA,,,,,,0,00,99.99,,,,,,\r\n"}, 0, {"0: ,", "1: 0", "3:0", "4:0"}, " ,| 0|0|0|0"},
    {"fourthDecimalStaysInLatitude",
     {"$GPGGA,123519,4807.0381,N,01131.000,E,1,08\r\n"},
     0,
     {"0:48 07.0381 N", "1:011 31.000 E", "3:48.1173016666667", "4:11.5166666666667"},
     "48 07.0381 N|011 31.000 E|0|48.1173016666667|11.5166666666667"},
    {"abandonedInLongitude",
     {ggaMunich + "\r\n", "$GPGLL,4916.45,N\r\n"},
     0,
     join(munichEvents, {"0:49 16.45 N"}),
     "49 16.45 N|011 31.000 E|0|48.1173|11.5166666666667"},
    {"abandonedAtOnce", {"$GPGLL,4807.038,N\r\n"}, 0, {"0:48 07.038 N"}, "48 07.038 N||0|10|20"},
    {"otherKindsAndTalkersIgnored",
     {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n"
      "$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"
      "$GLGSV,3,1,11\r\n$gpgga,123519,4807.038,N,01131.000,E\r\n$GPgll,4807.038,N,01131.000,E\r\n"},
     0,
     {},
     "||0|10|20"},
    {"bareGll",
     {"GLL,4807.038,N,01131.000,E\r\n"},
     0,
     {"0:48 07.038 N", "1:011 31.000 E", "3:48.1173", "4:11.5166666666667"},
     "48 07.038 N|011 31.000 E|0|48.1173|11.5166666666667"},
    {"splitInLatitude", {"$GPGGA,123519,48", "07.038,N,01131.000,E,1,08\r\n"}, 0, munichEvents, ""},
    {"lineEndsOnly", {"\r\n", "\r\r\n\n", "\n\r"}, 1, {}, "||0|10|20"},
    {"echoEveryLine",
     {"$GPRMC,1\r\n", "$GPGSV,1,1,05\r\n\r\n"},
     1,
     {"debug:$GPRMC,1", "debug:$GPGSV,1,1,05", "2:5"},
     "||5|10|20"},
    {"echoOffByDefault", {"$GPRMC,1\r\n"}, 0, {}, "||0|10|20"},
    {"fieldWithoutPoint",
     {"GLL,4807,N,01131,E\n"},
     0,
     {"0:4807 N", "1:01131 E", "3:48.1166666666667", "4:11.0166666666667"},
     ""},
    {"shortBeforePoint",
     {"GLL,7.5,N,.25,E\n"},
     0,
     {"0: 7.5 N", "1: .25 E", "3:0.0833333333333333", "4:0"},
     ""},
    {"emptyHemisphereSwallowsNextCharacter",
     {"GLL,4807.038,,01131.000,E\n"},
     0,
     {"0:48 07.038 ,", "1:11 31.000 E", "3:48.1173", "4:11.0166666666667"},
     ""},
    {"hemisphereAtEnd",
     {"GLL,4807.038,N,01131.000,\n"},
     0,
     {"0:48 07.038 N", "1:011 31.000 ", "3:48.1173", "4:11.5166666666667"},
     ""},
    {"ggaTimeNotClosed", {"$GPGGA,123519\r\n$GPGGA\r\n"}, 0, {}, "||0|10|20"},
    {"latitudeNotClosed", {"GLL,4807.038\r\nGLL\r\nGLL,\r\n"}, 0, {}, "||0|10|20"},
    {"longFractionIsCut",
     {"GLL,4807.0381234567,N,01131.12345678901,E\n"},
     0,
     {"0:48 07.0381234567 N", "1:011 31.12345678901 E", "3:48.1173020566667", "4:11.5187242783333"},
     ""},
    {"exponentInFraction",
     {"GLL,0000.1e99999,N,00000.1e-9999,E\n"},
     0,
     {"0:00 00.1e99999 N", "1:000 00.1e-9999 E", "3:inf", "4:0"},
     ""},
    {"textLongerThanFifty", {"GLL," + std::string(51, '1') + ",N,01131.000,E\n"}, 0, {}, "||0|10|20"},
    {"textOfFiftyKept",
     {"GLL," + std::string(50, '1') + ",N,01131.000,E\n"},
     0,
     {"0:" + std::string(50, '1') + " N", "1:011 31.000 E", "3:185196.366666667", "4:11.5166666666667"},
     ""},
    {"fieldReachingColumnHundred",
     {"GLL," + std::string(49, '1') + "," + std::string(47, 'x') + ",N\n"},
     0,
     {"0:" + std::string(49, '1') + " x"},
     ""},
    {"fieldEndingBeforeColumnHundred",
     {"GLL," + std::string(49, '1') + "," + std::string(46, 'x') + ",N\n"},
     0,
     {"0:" + std::string(49, '1') + " x", "1:" + std::string(44, 'x') + " N", "3:185196.366666667", "4:0"},
     ""},
    {"maxLengthLineParsed", {"GSV,1,1,42" + std::string(189, 'x'), "\r\n"}, 0, {"2:42"}, "||42|10|20"},
    {"overLongChunkKeepsFirst199",
     {"GSV,1,1,42" + std::string(240, 'x'), "\r\n"},
     1,
     {"debug:GSV,1,1,42" + std::string(189, 'x'), "2:42"},
     ""},
    {"overLongLineContinuedInNextChunk",
     {"GSV,1,1,42" + std::string(189, 'x'), "y\r\n$GPGSV,1,1,07\r\n", "\r\nGSV,1,1,09\r\n"},
     0,
     {"2:42", "2:7", "2:9"},
     "||9|10|20"},
    {"linesBehindOverLongLineInItsChunk",
     {"GSV,1,1,42" + std::string(200, 'x') + "\r\nGSV,1,1,07\r\n", "x\r\n"},
     0,
     {"2:42", "2:7"},
     ""},
    {"overLongLineOverThreeChunks",
     {"GSV,1,1,42" + std::string(150, 'x'), std::string(150, 'y'), std::string(30, 'z') + "\nGSV,1,1,08\n"},
     1,
     {"debug:GSV,1,1,42" + std::string(150, 'x') + std::string(39, 'y'), "2:42", "debug:GSV,1,1,08", "2:8"},
     "||8|10|20"},
    {"hugeSatelliteCount",
     {"GSV,1,1,99999999999999\r\nGSV,1,1,-99999999999999\n"},
     0,
     {"2:2147483647", "2:-2147483648"},
     ""},
    {"nulCutsTheLine", {std::string("GSV,1,1,12\0 34\r\n", 16)}, 0, {"2:12"}, ""},
};

class SentenceCases : public testing::TestWithParam<Case> {};

// The echo setting arrives as an integer on input 1 before any bytes, as a linked module would
// deliver it.
TEST_P(SentenceCases, Announcements) {
    const Case& c = GetParam();
    Rig rig;
    rig.feeder->sendInteger(c.debug);
    for (const std::string& chunk : c.chunks)
        rig.feeder->send(chunk);
    EXPECT_EQ(rig.events, c.events);
    if (!c.finalState.empty()) {
        EXPECT_EQ(rig.state(), c.finalState);
    }
}

INSTANTIATE_TEST_SUITE_P(Sentences, SentenceCases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Before any input the outputs read empty texts, zero satellites and the reals 10 and 20, and
// nothing has been announced.
TEST(JSATFIX, FreshInstanceOutputs) {
    Rig rig;
    EXPECT_EQ(rig.state(), "||0|10|20");
    EXPECT_TRUE(rig.events.empty());
}

// Any index other than 0 to 3 reads the longitude decimal: 123 + 11.12/60 = 123.185333…, which
// stays positive for W.
TEST(JSATFIX, AccessOutsideTheOutputsGivesLongitude) {
    Rig rig;
    rig.feeder->send("GLL,4916.45,N,12311.12,W\n");
    for (int output : {4, 5, -1, 99}) {
        double d = 0;
        rig.gps->access(output, *rig.outputs[4], JRealData(d));
        EXPECT_DOUBLE_EQ(d, 123.18533333333333) << output;
    }
}

// Any input index other than 0 reports the echo input's tag, type and face, and output types fall
// back to string below 0 and to real above 2.
TEST(JSATFIX, Face) {
    Rig rig;
    JModuleObj& m = *rig.gps;
    EXPECT_STREQ(m.className(), "JSATFIX");
    EXPECT_EQ(m.inputCount, 2);
    EXPECT_EQ(m.outputCount, 5);
    EXPECT_EQ(m.moduleColor, JStringData::color);

    struct Input {
        int index;
        const char* tag;
        int type;
        int face;
    };
    for (const Input& in :
         {Input{0, "bytes from COM", JBytesData::id, 0}, Input{1, "enable DEBUG", JIntegerData::id, 1},
          Input{7, "enable DEBUG", JIntegerData::id, 1}, Input{-1, "enable DEBUG", JIntegerData::id, 1}}) {
        EXPECT_EQ(m.inputTag(in.index), in.tag) << in.index;
        EXPECT_EQ(m.inputType(in.index), in.type) << in.index;
        EXPECT_EQ(m.inputFace(in.index), in.face) << in.index;
    }
    const char* tags[] = {"laT", "lOn", "number satellites", "flat", "flon"};
    for (int o = 0; o < 5; ++o) {
        EXPECT_EQ(m.outputTag(o), tags[o]);
        EXPECT_EQ(m.outputFace(o), 2);
        EXPECT_TRUE(m.outputAllowed(o));
    }
    struct Output {
        int index;
        int type;
    };
    for (const Output& out :
         {Output{-1, JStringData::id}, Output{0, JStringData::id}, Output{1, JStringData::id},
          Output{2, JIntegerData::id}, Output{3, JRealData::id}, Output{9, JRealData::id}}) {
        EXPECT_EQ(m.outputType(out.index), out.type) << out.index;
    }

    // Input 0 on the left, input 1 on the top, the outputs spread down the right face.
    const JFRect left = m.inputArea(0), top = m.inputArea(1);
    // The byte input sits left of the module and the echo input above it; each output lies on the
    // right edge, lower than the one before.
    EXPECT_LT(left.x, m.x);
    EXPECT_LT(top.y, m.y);
    double lastY = -1e9;
    for (int o = 0; o < 5; ++o) {
        const JFRect r = m.outputArea(o);
        EXPECT_GE(r.x, m.x + m.width - 1);
        EXPECT_GT(r.y, lastY);
        lastY = r.y;
        const JFPoint p = m.outputPoint(o, *rig.outputs[o]);
        EXPECT_DOUBLE_EQ(p.x, m.x + m.width);
    }
    JLinkObj& bytesLink = *rig.feeder->outputSet(0).linkAt(0);
    JLinkObj& debugLink = *rig.feeder->outputSet(1).linkAt(0);
    // Links enter input 0 at the left edge and input 1 at the top edge.
    EXPECT_DOUBLE_EQ(m.inputPoint(0, bytesLink).x, m.x);
    EXPECT_DOUBLE_EQ(m.inputPoint(1, debugLink).y, m.y);
}

// Draws exactly one text, "KGPS_1", filling the given rectangle, both when nothing has been read
// and when a partial GLL line is held.
TEST(JSATFIX, DrawsItsLabelWhateverItsState) {
    Rig rig;
    for (const char* chunk : {"", "$GPGGA,123519,4807.038,N,01131.000,E\r\n$GPGSV,1,1,04\r\n$GPGLL,48"}) {
        rig.feeder->send(chunk);
        JGraphics g;
        rig.gps->draw(g, 10, 20, 80, 40);
        ASSERT_EQ(g.calls().size(), 1u);
        EXPECT_EQ(g.calls()[0].op, JGraphics::Op::drawText);
        EXPECT_EQ(g.calls()[0].text, "KGPS_1");
        EXPECT_EQ(JRect(g.calls()[0].x, g.calls()[0].y, g.calls()[0].width, g.calls()[0].height),
                  JRect(10, 20, 80, 40));
    }
}

// Any nonzero integer, including 5 and -1, turns the echo on, and 0 turns it off. $GPVTG announces
// nothing, so the only possible event is its echo.
TEST(JSATFIX, EchoSwitch) {
    Rig rig;
    const std::vector<std::pair<int, bool>> settings = {
        {1, true}, {0, false}, {5, true}, {-1, true}, {0, false}};
    for (const auto& [value, echoed] : settings) {
        rig.events.clear();
        rig.feeder->sendInteger(value);
        rig.feeder->send("$GPVTG\r\n");
        EXPECT_EQ(rig.events.size(), echoed ? 1u : 0u) << value;
    }
}

// Engine calls for indexes other than 0 and 1 neither read bytes nor change the echo switch. After
// the GSV line only its echo and "2:9" remain, and the state is unchanged.
TEST(JSATFIX, OtherInputIndexesChangeNothing) {
    Rig rig;
    rig.feeder->sendInteger(1);
    rig.feeder->send("$GPGSV,1,1,05\r\n");
    rig.events.clear();
    rig.feeder->send("GSV,1,1,09\r\n");
    JLinkObj& bytesLink = *rig.feeder->outputSet(0).linkAt(0);
    JLinkObj& debugLink = *rig.feeder->outputSet(1).linkAt(0);
    for (int input : {2, -1, 100}) {
        rig.gps->engine(input, bytesLink);
        rig.gps->engine(input, debugLink);
    }
    EXPECT_EQ(rig.events, (std::vector<std::string>{"debug:GSV,1,1,09", "2:9"}));
    EXPECT_EQ(rig.state(), "||9|10|20");
}

// The clone carries the held partial line and the echo switch. wire gives the twin a new feeder
// and recorder that share the same events vector, so the final send reaches only the twin. Its
// echo arrives through the global debug sink before its four announcements.
TEST(JSATFIX, CloneContinuesHalfLine) {
    Rig rig;
    rig.feeder->sendInteger(3);
    rig.feeder->send("$GPGGA,123519,4807.0");
    std::unique_ptr<JObject> copy(rig.gps->clone());
    ASSERT_NE(copy, nullptr);
    JModuleObj* twin = rig.host.adopt(std::unique_ptr<JModuleObj>(static_cast<JModuleObj*>(copy.release())));
    rig.wire(*twin);
    rig.feeder->send("38,N,01131.000,E\r\n");
    EXPECT_EQ(rig.events, join({"debug:$GPGGA,123519,4807.038,N,01131.000,E"}, munichEvents));
}

// Pulling input 0 through a producer that writes nothing must give an empty chunk. The expected
// list therefore has one "2:5" and one "2:6", with no repeat of a line read earlier.
TEST(JSATFIX, EachChunkStartsFromAnEmptyBlock) {
    // A byte producer that writes nothing when pulled.
    class SilentObj : public JAddObj {
      public:
        SilentObj() { outputCount = 1; }
        const char* className() const override { return "SilentObj"; }
        JObject* clone() const override { return new SilentObj(*this); }
        int outputType(int) override { return JBytesData::id; }
        void access(int, JLinkObj&, const JDataType&) override {}
    };
    Rig rig;
    JModuleObj* silent = rig.host.adopt(std::make_unique<SilentObj>());
    JLinkObj* silentLink = rig.host.link(*silent, 0, *rig.gps, 0);
    ASSERT_NE(silentLink, nullptr);
    rig.feeder->send("GSV,1,1,05\r\n");
    rig.gps->engine(0, *silentLink);
    rig.feeder->send("GSV,1,1,06\r\n");
    rig.gps->engine(0, *silentLink);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"2:5", "2:6"}));
}

TEST(JSATFIX, ChunkArrivingWhileAnotherIsReadLeavesItIntact) {
    Rig rig;
    // The latitude text fed back into the byte input: a GLL sentence delivers a chunk longer than
    // the one that ends it while the module is still reading that one. The nested chunk joins the
    // line just parsed, which the line end then clears.
    ASSERT_NE(rig.host.link(*rig.gps, 0, *rig.gps, 0), nullptr);
    // No line end yet, so nothing is announced and the loop link is not pulled until the newline
    // arrives.
    rig.feeder->send("GLL,4807.03812345678,N,01131.000,E");
    rig.feeder->send("\nGSV,1,1,07\n");
    // The fed-back latitude text does not appear as another announcement, and the GSV line after
    // it still gives "2:7".
    EXPECT_EQ(rig.events, (std::vector<std::string>{"0:48 07.03812345678 N", "1:011 31.000 E",
                                                    "3:48.1173020566667", "4:11.5166666666667", "2:7"}));
}

// CountingSink records only the announced indexes. After the held text is dropped, exactly one
// announcement (output 2) occurs, and the count read is 6.
TEST(GpsSentenceReader, HeldLengthOutOfRangeIsDiscarded) {
    class CountingSink : public GpsSentenceSink {
      public:
        // Records each announced index in order.
        void broadcast(GpsOutput output) override { outputs.push_back(output); }
        void debug(std::string_view) override {}
        std::vector<int> outputs;
    };
    for (int held : {-7, 200, 100000}) {
        GpsSentenceReader reader;
        CountingSink sink;
        reader.receiveBytes("GSV,1,1,05", sink);
        reader.lineLength = held;
        reader.receiveBytes("\r\nGSV,1,1,06\n", sink);
        EXPECT_EQ(sink.outputs, std::vector<int>{2}) << held;
        EXPECT_EQ(reader.satellitesInView, 6) << held;
    }
}

} // namespace
