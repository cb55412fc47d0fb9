// Node datagrams: id, sentence and checksum extraction, the seven GLL fields, and real receiver
// sentences.
#include "CommaDecimalLocale.h"
#include "NodeSentence.h"
#include "TempFolder.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_krn_switcher.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string example = "GPGLL,4916.45,N,12311.12,W,225444,A,A";

struct ExtractCase {
    std::string text;
    int id;
    const char* sentence; // null: no sentence
};

// Cases show the id is the leading integer, clamped to the int range, and 0 when the text starts
// with anything else. The sentence starts at the first '$' and needs '*' plus two hex digits, both
// upper case or both lower case, that match its bytes: "$KA*0A" passes because 0x4B XOR 0x41 is
// 0x0A, while "$KA*A" and "$\xAB*aB" fail. Bytes after the checksum are ignored, and no space is
// needed before '$'.
TEST(Datagram, ExtractsIdAndSentenceWithChecksum) {
    const std::vector<ExtractCase> cases = {
        {"17 $" + example + "*5C", 17, "$GPGLL,4916.45,N,12311.12,W,225444,A,A"},
        {"17 $" + example + "*5c", 17, "$GPGLL,4916.45,N,12311.12,W,225444,A,A"},
        {"17 $" + example + "*5D", 17, nullptr},
        {"17 $" + example, 17, nullptr},
        {"17 GPGLL,4916.45*5C", 17, nullptr},
        {"", 0, nullptr},
        {"$*00", 0, "$"},
        {"$*0", 0, nullptr},
        {"$*", 0, nullptr},
        {"$KA*0A", 0, "$KA"},
        {"$KA*0a", 0, "$KA"},
        {"$KA*A", 0, nullptr},
        {"$\xAB*AB", 0, "$\xAB"},
        {"$\xAB*ab", 0, "$\xAB"},
        {"$\xAB*aB", 0, nullptr},
        {"$\xAB*Ab", 0, nullptr},
        {"5 $" + example + "*5C\r\n", 5, "$GPGLL,4916.45,N,12311.12,W,225444,A,A"},
        {"5 $" + example + "*5Cjunk $A*41", 5, "$GPGLL,4916.45,N,12311.12,W,225444,A,A"},
        {"5 $" + example + "*5X", 5, nullptr},
        {"ab*cd $A*41", 0, "$A"},
        {"$A*41 $B*00", 0, "$A"},
        {"$" + example + "*5C", 0, "$GPGLL,4916.45,N,12311.12,W,225444,A,A"},
        {"node17 $" + example + "*5C", 0, "$GPGLL,4916.45,N,12311.12,W,225444,A,A"},
        {" 17$" + example + "*5C", 17, "$GPGLL,4916.45,N,12311.12,W,225444,A,A"},
        {"-5 $A*41", -5, "$A"},
        {"+8$A*41", 8, "$A"},
        {"99999999999 $A*41", INT_MAX, "$A"},
        {"-99999999999 $A*41", INT_MIN, "$A"},
    };
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is copied because extractSentence writes into it: the expected sentence stops
        // where the '*' was.
        std::string text = c.text;
        // A non-null sentinel, so a failing case shows that extractSentence stores null itself
        // rather than leaving the pointer as it was.
        char* sentence = reinterpret_cast<char*>(1);
        const int id = qs_krn_portHandler::extractSentence(text.data(), sentence);
        EXPECT_EQ(id, c.id);
        if (c.sentence) {
            ASSERT_NE(sentence, nullptr);
            EXPECT_STREQ(sentence, c.sentence);
            // The sentence is not copied. It points into the buffer at the first '$', which for
            // "$A*41 $B*00" is the first of the two.
            EXPECT_EQ(sentence, text.data() + text.find('$'));
        } else {
            EXPECT_EQ(sentence, nullptr);
        }
    }
}

// A port's parsed fix, kept so that runs under two locales can be compared field by field.
struct Fix {
    double latitude;
    double longitude;
    int utcMs;
};

// Latitude and longitude are signed decimal degrees, with south and west negative, and utcMs is
// milliseconds since midnight; for a refused case all three are left at 0 and never checked.
struct ParseCase {
    std::string body; // between "$" and "*"
    bool accepted;
    double latitude;
    double longitude;
    int utcMs;
};

// Forms that the pattern reads rather than the common path (white space before a number, an
// exponent) are in the table too, so that both are checked under every locale.
std::vector<ParseCase> parseCases() {
    // ddmm.mm to degrees: 4916.45 is 49 degrees and 16.45 minutes, 49 + 16.45/60 = 49.274166....
    // The first case's 225444 is (22*3600 + 54*60 + 44) * 1000 = 82484000 ms.
    const double lat = 49 + 16.45 / 60;
    const double lon = 123 + 11.12 / 60;
    // Time rules the rows show: hours under 24, minutes under 60, and seconds up to 60 with a
    // fraction. So 235960.999 gives 86400999 ms, while 235961, 236000 and 240000 are refused.
    // Latitude may reach 9000 and longitude 18000 but not beyond, and NaN or infinity is refused
    // in any field.
    return {
        {example, true, lat, -lon, 82484000},
        {"GPGLL,4916.45,N,12311.12,W,225444,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,225444,A,", true, lat, -lon, 82484000},
        {"GPGLL,4916.45,N,12311.12,W,225444,A,,", false, 0, 0, 0},
        {"GPGLL,,N,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,225444,,A", false, 0, 0, 0},
        {"GPRMC,4916.45,N,12311.12,W,225444,A,A", true, lat, -lon, 82484000},
        {"GPGLL,4916.45,N,12311.12,W,225444,V,N", true, lat, -lon, 82484000},
        {"GPGLL,4916.45,s,12311.12,w,225444,a,d", true, -lat, -lon, 82484000},
        {"GPGLL,4916.45,n,12311.12,e,225444,A,A", true, lat, lon, 82484000},
        {"GPGLL,4916.45,S,12311.12,E,225444,A,A", true, -lat, lon, 82484000},
        {"GPGLL,4916.45,N,12311.12,W,2254,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,225444.999,A,A", true, lat, -lon, 82484999},
        {"GPGLL,4916.45,N,12311.12,W,000000,A,A", true, lat, -lon, 0},
        {"GPGLL,4916.45,N,12311.12,W,995999,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,00001e300,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,300000,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,240000,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,00001e9,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,236000,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,235961,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,-10000,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,00-100,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,2254-1,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,2254nan,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,235959.999,A,A", true, lat, -lon, 86399999},
        {"GPGLL,4916.45,N,12311.12,W,235960.999,A,A", true, lat, -lon, 86400999},
        {"GPGLL,nan,N,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,inf,N,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,-inf,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,nan,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,99999.0,N,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,9000.01,S,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,18000.01,E,225444,A,A", false, 0, 0, 0},
        {"GPGLL,1e300,N,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,9000,S,18000,W,225444,A,A", true, -90.0, -180.0, 82484000},
        {"GPGLL,9000,N,18000,E,225444,A,A", true, 90.0, 180.0, 82484000},
        {"GPGLL,4916.45,N,12311.12,W,225444,A,A,,,extra", true, lat, -lon, 82484000},
        {"GPGLL,4916.45abc,N,12311.12,W,225444,A,A", true, lat, -lon, 82484000},
        {"GPGLL, 4916.45,N,12311.12,W,225444,A,A", true, lat, -lon, 82484000},
        {"GPGLL,-4916.45,N,0,E,225444,A,A", true, -48.6075, 0.0, 82484000},
        {"GPGLL,4916.45,X,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,Q,225444,A,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,225444,Q,A", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,225444,A,S", false, 0, 0, 0},
        {"GPGLL,4916.45,N,12311.12,W,225444,A, ", false, 0, 0, 0},
        {"GPGLL,north,N,12311.12,W,225444,A,A", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {",,,,,,,", false, 0, 0, 0},
        {"GPGLL,4.91645e3,N,+12311.12,W, 225444.5,A,A", true, lat, -lon, 82484500},
        {"GPGLL,4916.45,N,\t12311.12,E,225444.25e0,A,A", true, lat, lon, 82484250},
    };
}

// Reads every table case with one port; returns the port's fix after each.
std::vector<Fix> checkParseCases() {
    std::vector<Fix> fixes;
    // The port only parses here: it is never started and has no owner.
    qs_krn_portHandler port("p", "239.0.0.1", 1, 250, 2, nullptr);
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.body);
        // Sentinels that no case produces, so a refused sentence is seen to leave all three fields
        // untouched.
        port.parsedLatitude = 1e9;
        port.parsedLongitude = 1e9;
        port.parsedUtcMs = 7;
        const std::string sentence = "$" + c.body;
        EXPECT_EQ(port.parsePacket(sentence.c_str()), c.accepted);
        if (c.accepted) {
            EXPECT_NEAR(port.parsedLatitude, c.latitude, 1e-9);
            EXPECT_NEAR(port.parsedLongitude, c.longitude, 1e-9);
            EXPECT_EQ(port.parsedUtcMs, c.utcMs);
        } else {
            EXPECT_EQ(port.parsedLatitude, 1e9);
            EXPECT_EQ(port.parsedLongitude, 1e9);
            EXPECT_EQ(port.parsedUtcMs, 7);
        }
        // Pushed for refused cases too, so the two locale runs line up index by index.
        fixes.push_back({port.parsedLatitude, port.parsedLongitude, port.parsedUtcMs});
    }
    return fixes;
}

TEST(Datagram, ParsesTheSevenFields) {
    checkParseCases();
}

// A host may set a locale whose decimal point is a comma; every number is still read with ".",
// giving the same fixes, bit for bit.
TEST(Datagram, CommaDecimalLocaleGivesTheSameFixes) {
    // The first run uses the locale the test starts with; the second runs while comma is in scope.
    const std::vector<Fix> inC = checkParseCases();
    const CommaDecimalLocale comma;
    ASSERT_TRUE(comma.ok()) << CommaDecimalLocale::name << " is missing: run tools/install-deps.sh";
    const std::vector<Fix> inComma = checkParseCases();
    ASSERT_EQ(inComma.size(), inC.size());
    for (std::size_t i = 0; i < inC.size(); ++i) {
        SCOPED_TRACE(parseCases()[i].body);
        // memcmp rather than ==, so the results must match bit for bit, including the sign of a
        // zero.
        EXPECT_EQ(std::memcmp(&inComma[i].latitude, &inC[i].latitude, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&inComma[i].longitude, &inC[i].longitude, sizeof(double)), 0);
        EXPECT_EQ(inComma[i].utcMs, inC[i].utcMs);
    }
}

// A node file and a port file on disk; the port is not started, datagrams are applied directly.
class Service : public ::testing::Test {
  protected:
    // The node file gives two nodes, ids 17 and 3; the port file gives one port, which stays
    // stopped.
    void SetUp() override {
        ASSERT_TRUE(files.ok());
        ASSERT_TRUE(sw.loadNodeFile(files.write("n.nod", "17 alpha\n3\n").c_str()));
        ASSERT_TRUE(sw.loadPortFile(files.write("p.mcp", "one 239.1.2.3 40000\n").c_str()));
    }
    // Takes the text by value because applyPacket writes into the buffer it is given.
    void apply(std::string text) { sw.ports[0]->applyPacket(text.data()); }

    TempFolder files;
    qs_krn_switcher sw{250, 20};
};

TEST_F(Service, DatagramReachesTheNodeWithItsId) {
    apply("17 " + sentenceOf(example));
    const qs_krn_nodeHandler* n17 = sw.nodeById(17);
    ASSERT_NE(n17, nullptr);
    EXPECT_TRUE(n17->updated);
    // 49.274166... is the example's 4916.45 N and -123.185333... its 12311.12 W.
    EXPECT_NEAR(n17->latitude, 49.274166666666666, 1e-12);
    EXPECT_NEAR(n17->longitude, -123.18533333333333, 1e-12);
    EXPECT_EQ(n17->utcMs, 82484000);
    // A datagram reaches only the node with its id.
    EXPECT_FALSE(sw.nodeById(3)->updated);
}

// Under a comma-decimal locale this datagram's latitude was read as 4916, its fraction lost:
// 49.266666666666666.
TEST_F(Service, SpaceBeforeTheLatitudeUnderACommaDecimalLocale) {
    const CommaDecimalLocale comma;
    ASSERT_TRUE(comma.ok()) << CommaDecimalLocale::name << " is missing: run tools/install-deps.sh";
    apply("17 " + sentenceOf("GPGLL, 4916.45,N,12311.12,W,225444,A,A"));
    const qs_krn_nodeHandler* n17 = sw.nodeById(17);
    ASSERT_TRUE(n17->updated);
    EXPECT_NEAR(n17->latitude, 49.274166666666666, 1e-12);
    EXPECT_NEAR(n17->longitude, -123.18533333333333, 1e-12);
    EXPECT_EQ(n17->utcMs, 82484000);
}

// Each text is refused at a different step: id 4 is not loaded, -17 is negative, 1001 is above the
// id limit, *00 is a wrong checksum, the fifth has six fields and 300000 is no valid time.
TEST_F(Service, DatagramsThatReachNoNodeChangeNothing) {
    for (const std::string& text :
         {"4 " + sentenceOf(example), "-17 " + sentenceOf(example), "1001 " + sentenceOf(example),
          "17 $" + example + "*00", "17 " + sentenceOf("GPGLL,4916.45,N,12311.12,W,225444,A"),
          "17 " + sentenceOf("GPGLL,4916.45,N,12311.12,W,300000,A,A")}) {
        apply(text);
    }
    EXPECT_FALSE(sw.nodeById(17)->updated);
    EXPECT_FALSE(sw.nodeById(3)->updated);
    // The position is still 0.0, so no refused datagram wrote it.
    EXPECT_EQ(sw.nodeById(17)->latitude, 0.0);
    // A time past the day's end leaves no mark that would hold back the node's next fixes.
    apply("17 " + sentenceOf(example));
    EXPECT_TRUE(sw.nodeById(17)->updated);
    EXPECT_EQ(sw.nodeById(17)->utcMs, 82484000);
    // A later fix updates the node again: 225445 is 1000 ms after 82484000.
    apply("17 " + sentenceOf("GPGLL,4916.45,N,12311.12,W,225445,A,A"));
    EXPECT_EQ(sw.nodeById(17)->utcMs, 82485000);
}

TEST_F(Service, PortThatDoesNotRunSwapsNothing) {
    qs_krn_portHandler& port = *sw.ports[0];
    std::string text = "17 " + sentenceOf(example);
    // Non-null means the datagram was stored in the receiver's back buffer.
    ASSERT_NE(port.receiver->pushPacket(text.c_str()), nullptr);
    port.service();
    // service() on a port that is not running leaves the datagram where it is (writeIndex 1), so
    // nothing is handed out and node 17 stays untouched.
    EXPECT_EQ(port.receiver->nextPacket(), nullptr);
    EXPECT_EQ(port.receiver->back->writeIndex, 1u);
    EXPECT_FALSE(sw.nodeById(17)->updated);
}

// Reads a file from the SNIFFER_TESTDATA folder, dropping a trailing CR from each line and
// skipping empty lines; a missing file gives no lines.
std::vector<std::string> linesOf(const std::string& name) {
    std::ifstream in(std::string(SNIFFER_TESTDATA) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// getline drops a final empty part, so one is added: "a,b," gives a, b and an empty part. An empty
// string gives no parts.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) {
        parts.push_back(part);
    }
    if (!s.empty() && s.back() == sep) {
        parts.emplace_back();
    }
    return parts;
}

// Converts ddmm.mm and a hemisphere letter to signed degrees: for 12311.12 W, trunc(123.1112) is
// 123, then 123 + 11.12/60 = 123.185333..., negated for W.
double degreesOf(const std::string& raw, const std::string& hemisphere) {
    const double v = std::stod(raw);
    const double whole = std::trunc(v / 100);
    const double deg = whole + (v - whole * 100) / 60;
    return (hemisphere == "S" || hemisphere == "W") ? -deg : deg;
}

// Every real sentence with seven present fields, an A or V status and an A, D or N mode is taken
// with its position; sentences with empty positions, other letters or six fields are refused.
TEST(RealReceivers, SevenFieldSentencesGiveTheirPositions) {
    const std::vector<std::string> lines = linesOf("gll-datagrams.txt");
    // The line count here and the accepted count at the end pin the data, so a changed file fails
    // instead of passing with fewer checks.
    ASSERT_EQ(lines.size(), 60u);
    qs_krn_portHandler port("p", "239.0.0.1", 1, 250, 2, nullptr);
    int accepted = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::string text = line;
        char* sentence = nullptr;
        const int id = qs_krn_portHandler::extractSentence(text.data(), sentence);
        // stoi reads the line's leading id, the number extractSentence must return.
        EXPECT_EQ(id, std::stoi(line));
        ASSERT_NE(sentence, nullptr);
        const std::string body = line.substr(line.find('$') + 1, line.find('*') - line.find('$') - 1);
        // Eight parts are the sentence type and the seven fields, so f[6] is the status and f[7]
        // the mode.
        const std::vector<std::string> f = split(body, ',');
        ASSERT_EQ(f.size(), 8u);
        bool allPresent = true;
        for (std::size_t k = 1; k < 8; ++k) {
            allPresent = allPresent && !f[k].empty();
        }
        const bool expected =
            allPresent && (f[6] == "A" || f[6] == "V") && (f[7] == "A" || f[7] == "D" || f[7] == "N");
        ASSERT_EQ(port.parsePacket(sentence), expected);
        if (!expected) {
            continue;
        }
        ++accepted;
        EXPECT_NEAR(port.parsedLatitude, degreesOf(f[1], f[2]), 1e-9);
        EXPECT_NEAR(port.parsedLongitude, degreesOf(f[3], f[4]), 1e-9);
        // The first six characters are hhmmss and the rest a fraction of a second: 225444.5 gives
        // 82484000 + 500 = 82484500 ms.
        const int hhmmss = std::stoi(f[5].substr(0, 6));
        const int ms = static_cast<int>(
            std::lround(std::stod(f[5].substr(6).empty() ? "0" : "0" + f[5].substr(6)) * 1000));
        EXPECT_EQ(port.parsedUtcMs,
                  ((hhmmss / 10000) * 3600 + (hhmmss / 100 % 100) * 60 + hhmmss % 100) * 1000 + ms);
    }
    EXPECT_EQ(accepted, 35);
}

TEST(RealReceivers, SixFieldSentencesAreRefused) {
    const std::vector<std::string> lines = linesOf("gll-6field.txt");
    ASSERT_EQ(lines.size(), 20u);
    qs_krn_portHandler port("p", "239.0.0.1", 1, 250, 2, nullptr);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // These lines carry no id, so one is put in front for extractSentence.
        std::string text = "1 " + line;
        char* sentence = nullptr;
        qs_krn_portHandler::extractSentence(text.data(), sentence);
        ASSERT_NE(sentence, nullptr); // the checksum is right
        EXPECT_FALSE(port.parsePacket(sentence));
    }
}

} // namespace
