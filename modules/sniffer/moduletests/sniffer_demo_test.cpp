// The README's sniffer demo, run as given there (tools/in-netns tools/sniffer-demo) against this
// build's modhost and module library: every node of the sample node file must end on the position
// of the last fix it took from the datagrams sent, and Ctrl+C must end it with a word and status 130.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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

// The demo in a process group of its own, as a terminal runs a command, with SIGINT at its default
// even where this test was started with it ignored. Its standard output (and standard error too,
// with `withErrors`) comes through a pipe, read line by line.
class Demo {
  public:
    explicit Demo(bool withErrors) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        std::string netns = std::string(SOURCE_DIR) + "/tools/in-netns";
        std::string demo = std::string(SOURCE_DIR) + "/tools/sniffer-demo";
        std::string build = BUILD_DIR;
        char* argv[] = {netns.data(), demo.data(), build.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (withErrors) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        if (!out_) {
            ::close(fds[0]);
        }
    }
    // The demo ends by itself, within its own time bound.
    ~Demo() {
        if (out_) {
            std::fclose(out_);
        }
        wait();
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    bool started() const { return pid_ > 0 && out_; }

    // The next complete line without its line feed; false at the end of the output.
    bool nextLine(std::string& line) {
        line.clear();
        char buffer[512];
        while (out_ && std::fgets(buffer, sizeof buffer, out_)) {
            line += buffer;
            if (line.back() == '\n') {
                line.pop_back();
                return true;
            }
        }
        return false;
    }

    // What Ctrl+C does: SIGINT to every process of the group.
    void interrupt() const {
        if (pid_ > 0) {
            ::kill(-pid_, SIGINT);
        }
    }

    // The wait status of tools/in-netns, which is the demo's.
    int wait() {
        if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) {
            pid_ = -1;
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int status_ = -1;
};

} // namespace

TEST(SnifferDemo, EveryNodeEndsOnThePositionOfItsLastTakenFix) {
    Demo demo(false);
    ASSERT_TRUE(demo.started());
    std::map<std::string, std::string> last; // tag -> value
    for (std::string line; demo.nextLine(line);) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos) {
            last[line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    const int status = demo.wait();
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

TEST(SnifferDemo, CtrlCEndsItWithStatus130AndSaysSo) {
    Demo demo(true);
    ASSERT_TRUE(demo.started());
    std::vector<std::string> lines;
    std::string line;
    // Once modhost's first line is out, the script runs with its traps set and is far from done.
    while (demo.nextLine(line)) {
        lines.push_back(line);
        if (line.find(" = ") != std::string::npos) {
            break;
        }
    }
    demo.interrupt();
    while (demo.nextLine(line)) {
        lines.push_back(line);
    }
    const int status = demo.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sniffer-demo: interrupted"), lines.end());
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // CTest's skip code, as for the tests that tools/in-netns runs itself.
    return failed == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : failed;
}
