// The README's sniffer demo, run as given there (tools/in-netns tools/sniffer-demo) against this
// build's modhost and module library: every node of the sample node file must end on the position
// of the last fix it took from the datagrams sent.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The last datagram that each node of modules/sniffer/samples/field.nod takes, in slot order.
// A fix earlier in the day than the node's last taken one by 12 hours or less is dropped, so nodes
// 1, 3, 5 and 6 end before their last valid datagram.
const char* const lastTaken[] = {
    "1 $GPGLL,2638.1750,N,08011.3902,W,030132.000,A,A*44",
    "2 $GPGLL,5012.792000,N,00806.879600,W,130716,A,D*56",
    "3 $GPGLL,5200.17079,N,00602.17433,E,191434.00,A,A*6A",
    "4 $GNGLL,4404.14054,N,12118.85469,W,171929.00,A,A*6D",
    "5 $GPGLL,5355.17512,N,02730.04479,E,085033.00,A,A*6A",
    "6 $GPGLL,5200.17080,N,00602.17433,E,191433.01,A,A*6A",
    "7 $GPGLL,5200.17065,N,00602.17411,E,191436.00,A,A*65",
    "8 $GNGLL,4404.14038,N,12118.85466,W,171931.00,A,A*61",
    "9 $GNGLL,4552.65403,S,17030.00678,E,004002.00,A,A*62",
    "10 $GPGLL,5012.792000,N,00806.879600,W,130717,A,D*57",
    "11 $GPGLL,5200.17069,N,00602.17412,E,191435.00,A,A*69",
    "12 $GNGLL,4404.14047,N,12118.85466,W,171930.00,A,A*68",
};

double number(const std::string& text) {
    double v = NAN;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// "ddmm.mmmm" with its hemisphere letter as signed decimal degrees.
double degrees(const std::string& field, const std::string& hemisphere) {
    const double v = number(field);
    const double whole = std::floor(v / 100);
    const double d = whole + (v - whole * 100) / 60;
    return hemisphere == "S" || hemisphere == "W" ? -d : d;
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, at);) {
        parts.push_back(part);
    }
    return parts;
}

} // namespace

TEST(SnifferDemo, EveryNodeEndsOnThePositionOfItsLastTakenFix) {
    const std::string command = std::string("'") + SOURCE_DIR + "/tools/in-netns' '" + SOURCE_DIR +
                                "/tools/sniffer-demo' '" + BUILD_DIR + "'";
    FILE* demo = ::popen(command.c_str(), "r");
    ASSERT_NE(demo, nullptr);
    std::map<std::string, std::string> last; // tag -> value
    char line[512];
    while (std::fgets(line, sizeof line, demo)) {
        const std::string text(line);
        const size_t eq = text.find(" = ");
        if (eq != std::string::npos && text.back() == '\n') {
            last[text.substr(0, eq)] = text.substr(eq + 3, text.size() - eq - 4);
        }
    }
    const int status = ::pclose(demo);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::set<std::string> sent;
    std::ifstream datagrams(std::string(SOURCE_DIR) + "/testdata/nmea/gll-datagrams.txt");
    for (std::string s; std::getline(datagrams, s);) {
        sent.insert(s);
    }
    for (size_t slot = 0; slot < std::size(lastTaken); ++slot) {
        const std::string datagram = lastTaken[slot];
        ASSERT_TRUE(sent.count(datagram)) << datagram;
        const std::vector<std::string> f = split(datagram.substr(datagram.find(' ') + 1), ',');
        const std::string node = " of node " + std::to_string(slot);
        EXPECT_EQ(last["node id" + node], datagram.substr(0, datagram.find(' '))) << datagram;
        EXPECT_NEAR(number(last["latitude" + node]), degrees(f[1], f[2]), 1e-9) << datagram;
        EXPECT_NEAR(number(last["longitude" + node]), degrees(f[3], f[4]), 1e-9) << datagram;
    }
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // CTest's skip code, as for the tests that tools/in-netns runs itself.
    return failed == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : failed;
}
