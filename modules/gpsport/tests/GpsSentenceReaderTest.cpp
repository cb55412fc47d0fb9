// Line assembly and sentence reading, driven directly through the reader.
#include "GpsSentenceReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Formats a real with %.15g, 15 significant digits, so expected strings match exactly. For
// example, 11 + 31/60 prints as "11.5166666666667", and an infinite value prints as "inf". The
// 64-byte buffer holds any such result.
std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Records each announcement as "output:value" and each echo as "debug:line".
class RecordingSink : public GpsSentenceSink {
  public:
    // Keeps a reference to the reader rather than copies of its values. Each broadcast therefore
    // records the field as the reader has just set it, and the reader must outlive the sink.
    explicit RecordingSink(const GpsSentenceReader& r) : reader(r) {}
    // Maps the announced index to the field it refers to: 0 is latitude text, 1 is longitude text,
    // 2 is the satellite count, 3 is the latitude decimal, and any other index is the longitude
    // decimal. After the sample GGA sentence, output 3 is recorded as "3:48.1173".
    void broadcast(int output) override {
        std::string value;
        switch (output) {
        case 0:
            value = reader.latitudeText;
            break;
        case 1:
            value = reader.longitudeText;
            break;
        case 2:
            value = std::to_string(reader.satellitesInView);
            break;
        case 3:
            value = number(reader.latitudeDecimal);
            break;
        default:
            value = number(reader.longitudeDecimal);
            break;
        }
        events.push_back(std::to_string(output) + ":" + value);
    }
    // Echoes go into the same vector as announcements, so a case also checks where each echoed
    // line falls relative to the values it produced.
    void debug(std::string_view line) override { events.push_back("debug:" + std::string(line)); }

    const GpsSentenceReader& reader;
    std::vector<std::string> events;
};

// Joins the five fields with '|' in the order Case::finalState uses. A fresh reader gives
// "||0|10|20": empty texts, zero satellites, and the reals 10 and 20.
std::string state(const GpsSentenceReader& r) {
    return r.latitudeText + "|" + r.longitudeText + "|" + std::to_string(r.satellitesInView) + "|" +
           number(r.latitudeDecimal) + "|" + number(r.longitudeDecimal);
}

// Each string in chunks reaches receiveBytes as one call, so a sentence split over two strings
// exercises line assembly across calls. The debug value goes to debugEnabled before any chunk.
// events is the exact, ordered list expected, and an empty finalState skips the state check.
struct Case {
    const char* name;
    std::vector<std::string> chunks;
    int debug;
    std::vector<std::string> events;
    std::string finalState; // latitude text | longitude text | satellites | flat | flon
};

// The latitude 4807.038 becomes the text "48 07.038 N" and 48 + 7.038/60 = 48.1173. The longitude
// 01131.000 becomes "011 31.000 E" and 11 + 31/60 = 11.5166666666667.
const std::string ggaMunich = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
const std::vector<std::string> munichEvents = {"0:48 07.038 N", "1:011 31.000 E", "3:48.1173",
                                               "4:11.5166666666667"};

// Takes the first list by value and appends the second, so shared constants such as munichEvents
// are never modified.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The cases pin line ends (CR LF, LF and bare CR), the accepted talkers (GP or none, upper case
// only), and that S and W leave the decimals unsigned. They also pin the 50-character text limit
// (51 ones give nothing), the 199-character line limit (10 + 189 characters parsed), and
// saturation of the satellite count at 2147483647 and -2147483648. An embedded NUL ends the line,
// so only "12" is read.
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
    {"overLongLineDroppedWhenContinued",
     {"GSV,1,1,42" + std::string(189, 'x'), "y\r\n$GPGSV,1,1,07\r\n", "\r\nGSV,1,1,09\r\n"},
     0,
     {"2:9"},
     "||9|10|20"},
    {"lineEndInDroppedRest",
     {"GSV,1,1,42" + std::string(200, 'x') + "\r\nGSV,1,1,07\r\n", "x\r\n"},
     0,
     {},
     ""},
    {"hugeSatelliteCount",
     {"GSV,1,1,99999999999999\r\nGSV,1,1,-99999999999999\n"},
     0,
     {"2:2147483647", "2:-2147483648"},
     ""},
    {"nulCutsTheLine", {std::string("GSV,1,1,12\0 34\r\n", 16)}, 0, {"2:12"}, ""},
};

// Empty fixture; each instance receives one Case through GetParam.
class ReaderCases : public testing::TestWithParam<Case> {};

// A fresh reader and sink for every case, so no partial line or earlier value leaks between cases.
// The echo switch is set before the first chunk is read.
TEST_P(ReaderCases, Events) {
    const Case& c = GetParam();
    GpsSentenceReader reader;
    reader.debugEnabled = c.debug;
    RecordingSink sink(reader);
    for (const std::string& chunk : c.chunks)
        reader.receiveBytes(chunk, sink);
    EXPECT_EQ(sink.events, c.events);
    // Cases whose final fields are not of interest leave finalState empty and check only the
    // events.
    if (!c.finalState.empty()) {
        EXPECT_EQ(state(reader), c.finalState);
    }
}

// Names each instance after Case::name, so every name in the table must be unique and usable as a
// test name.
INSTANTIATE_TEST_SUITE_P(Sentences, ReaderCases, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The first call ends without a line end, so the reader holds "$GPGGA,123519,4807.0" and announces
// nothing. Copying the reader carries that partial line and the echo switch (3, which is nonzero)
// into the copy. The copy's second chunk then completes the sentence and yields the echo followed
// by the Munich values.
TEST(GpsSentenceReader, CopyContinuesHalfLine) {
    GpsSentenceReader reader;
    RecordingSink first(reader);
    reader.debugEnabled = 3;
    reader.receiveBytes("$GPGGA,123519,4807.0", first);
    GpsSentenceReader copy = reader;
    RecordingSink second(copy);
    copy.receiveBytes("38,N,01131.000,E\r\n", second);
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(second.events, join({"debug:$GPGGA,123519,4807.038,N,01131.000,E"}, munichEvents));
}

// The first call leaves "GSV,1,1,05" held; lineLength is then overwritten with a negative value,
// 200 (one past the 199-character limit), or a very large value. Each time, the held text is
// dropped instead of being joined to the next line, so only the following sentence's "2:6"
// appears.
TEST(GpsSentenceReader, HeldLengthOutOfRangeIsDiscarded) {
    for (int held : {-7, 200, 100000}) {
        GpsSentenceReader reader;
        RecordingSink sink(reader);
        reader.receiveBytes("GSV,1,1,05", sink);
        reader.lineLength = held;
        reader.receiveBytes("\r\nGSV,1,1,06\n", sink);
        EXPECT_EQ(sink.events, std::vector<std::string>{"2:6"}) << held;
    }
}

} // namespace
