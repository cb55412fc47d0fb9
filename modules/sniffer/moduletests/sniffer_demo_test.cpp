// The README's sniffer demo, run as given there (tools/in-netns tools/sniffer-demo) against this
// build's modhost and module library: every node of the sample node file must end on the position
// of the last fix it took from the datagrams sent, Ctrl+C must end it with a word and status 130, and
// SIGTERM to tools/in-netns alone (as a supervisor sends it) must end all of it with status 143.
// tools/in-netns itself must pass SIGTERM, SIGINT and SIGHUP on and end with its command's status,
// and a SIGTERM while it sets up its namespace must end it with 143 and leave no namespace behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// tools/in-netns COMMAND in a process group of its own, as a terminal runs a command, with SIGINT at
// its default even where this test was started with it ignored. Standard output (and standard error
// too, with `withErrors`) comes through a pipe, read line by line.
class InNetns {
  public:
    InNetns(std::vector<std::string> command, bool withErrors) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        command.insert(command.begin(), std::string(SOURCE_DIR) + "/tools/in-netns");
        std::vector<char*> argv;
        for (std::string& arg : command) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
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
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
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
    // COMMAND ends by itself, within its own time bound.
    ~InNetns() {
        if (out_) {
            std::fclose(out_);
        }
        wait();
    }
    InNetns(const InNetns&) = delete;
    InNetns& operator=(const InNetns&) = delete;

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

    // What a supervisor that knows only tools/in-netns does: a signal to that process alone.
    void signal(int number) const {
        if (pid_ > 0) {
            ::kill(pid_, number);
        }
    }

    // tools/in-netns, which leads the process group of the whole run.
    pid_t pid() const { return pid_; }

    // Reads the rest of the output into `lines`, then waits for tools/in-netns: its wait status.
    int finish(std::vector<std::string>& lines) {
        for (std::string line; nextLine(line);) {
            lines.push_back(line);
        }
        return wait();
    }

    // The wait status of tools/in-netns, which is COMMAND's.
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

// The README's demo against this build.
std::vector<std::string> demoCommand() {
    return {std::string(SOURCE_DIR) + "/tools/sniffer-demo", BUILD_DIR};
}

namespace fs = std::filesystem;

// The running processes of process group `group` for which `wanted(parent pid, program)` holds,
// each as a pidfd (it turns readable when the process ends and cannot come to stand for another).
template <class Wanted> std::vector<int> processesOf(pid_t group, Wanted wanted) {
    std::vector<int> found;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename();
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) {
            continue;
        }
        std::string stat;
        std::getline(std::ifstream(it->path() / "stat"), stat);
        const size_t command = stat.rfind(") "); // the command name may hold anything
        std::istringstream fields(command == std::string::npos ? "" : stat.substr(command + 2));
        char state = 0;
        pid_t parent = 0;
        pid_t pgrp = 0;
        std::error_code unreadable; // a process that has just ended
        if (!(fields >> state >> parent >> pgrp) || pgrp != group || state == 'Z' ||
            !wanted(parent, fs::read_symlink(it->path() / "exe", unreadable))) {
            continue;
        }
        if (const int fd = ::pidfd_open(pid, 0); fd >= 0) {
            found.push_back(fd);
        }
    }
    return found;
}

// Whether the process of `pidfd` has ended, waiting for that at most `milliseconds`.
bool ended(int pidfd, int milliseconds) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) == 1;
}

// The name of a namespace in `ip netns list` that starts with `prefix` (read where ip keeps them, which
// is faster to poll), or "" if there is none.
std::string netnsNamed(const std::string& prefix) {
    std::error_code error;
    for (fs::directory_iterator it("/var/run/netns", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename();
        if (name.rfind(prefix, 0) == 0) {
            return name;
        }
    }
    return {};
}

// Whether `ip netns list` shows a namespace whose name starts with `prefix`.
bool netnsListed(const std::string& prefix) {
    return !netnsNamed(prefix).empty();
}

} // namespace

TEST(SnifferDemo, EveryNodeEndsOnThePositionOfItsLastTakenFix) {
    InNetns demo(demoCommand(), false);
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
    InNetns demo(demoCommand(), true);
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
    const int status = demo.finish(lines);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sniffer-demo: interrupted"), lines.end());
}

TEST(SnifferDemo, SigtermToInNetnsAloneEndsTheRunWithStatus143AndRemovesTheNamespace) {
    InNetns demo(demoCommand(), true);
    ASSERT_TRUE(demo.started());
    // tools/in-netns names its namespace after its own pid.
    const std::string netns = "suite" + std::to_string(demo.pid()) + "_";
    std::vector<std::string> lines;
    std::string line;
    bool running = false;
    while (!running && demo.nextLine(line)) {
        lines.push_back(line);
        running = line.find(" = ") != std::string::npos;
    }
    // Once modhost's first line is out, modhost runs inside the namespace and the run is far from done.
    const fs::path modhostProgram = fs::canonical(fs::path(BUILD_DIR) / "hostapi" / "modhost");
    std::vector<int> commands; // what tools/in-netns runs: the demo
    std::vector<int> modhosts;
    bool listed = false;
    if (running) {
        commands =
            processesOf(demo.pid(), [&](pid_t parent, const fs::path&) { return parent == demo.pid(); });
        modhosts = processesOf(demo.pid(),
                               [&](pid_t, const fs::path& program) { return program == modhostProgram; });
        listed = netnsListed(netns);
        demo.signal(SIGTERM);
    }
    const int status = demo.finish(lines);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sniffer-demo: interrupted"), lines.end());
    EXPECT_TRUE(listed) << netns;
    EXPECT_FALSE(netnsListed(netns)) << netns;
    // tools/in-netns ends only after the demo has.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(ended(commands[0], 0));
    ::close(commands[0]);
    // The demo ends modhost but does not wait for it.
    ASSERT_EQ(modhosts.size(), 1u);
    EXPECT_TRUE(ended(modhosts[0], 60'000)) << "modhost still runs"; // a safety limit only
    ::close(modhosts[0]);
}

// A signal to tools/in-netns alone reaches its command, and tools/in-netns waits for the command's
// own end and its status, here other than the signal's.
TEST(InNetnsTool, PassesSigtermSigintAndSighupOnAndEndsWithTheStatusOfItsCommand) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = sigabbrev_np(number);
        // The loop's bound is only a safety limit for a signal that never comes.
        InNetns run({"bash", "-c",
                     "trap 'echo got " + name + "; exit 7' " + name +
                         "; echo ready; for ((i = 0; i < 1200; i++)); do sleep 0.05; done; exit 1"},
                    false);
        ASSERT_TRUE(run.started());
        std::string line;
        if (run.nextLine(line) && line == "ready") {
            run.signal(number);
            run.nextLine(line);
        }
        const int status = run.wait();
        ASSERT_TRUE(WIFEXITED(status)) << name << " " << status;
        if (WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "no network namespace can be made here";
        }
        EXPECT_EQ(line, "got " + name);
        EXPECT_EQ(WEXITSTATUS(status), 7) << name;
    }
}

// A SIGTERM that comes while tools/in-netns sets up its namespace ends it with 143, and the namespace
// goes with it.
TEST(InNetnsTool, SigtermDuringTheSetUpEndsItWithStatus143AndLeavesNoNamespace) {
    for (int run = 0; run < 20; ++run) {
        InNetns netns({"sleep", "5"}, false);
        ASSERT_TRUE(netns.started());
        // tools/in-netns names its namespace after its own pid.
        const std::string prefix = "suite" + std::to_string(netns.pid()) + "_";
        const int pidfd = ::pidfd_open(netns.pid(), 0);
        ASSERT_GE(pidfd, 0);
        // The name is there as soon as `ip netns add` has begun, and three more ip commands set the
        // namespace up after it: the signal comes later into that from run to run (0 to 15 ms), most
        // often early, while `ip netns add` may still run. The bound is only a safety limit.
        bool made = false;
        for (int i = 0; i < 100'000 && !(made = !netnsNamed(prefix).empty()) && !ended(pidfd, 0); ++i) {
            ::usleep(50);
        }
        ::close(pidfd);
        if (made) {
            ::usleep(run * run * 40);
            netns.signal(SIGTERM);
        }
        const int status = netns.wait();
        const std::string left = netnsNamed(prefix);
        EXPECT_EQ(left, "") << run;
        if (!left.empty()) {
            EXPECT_EQ(std::system(("ip netns delete " + left).c_str()), 0); // not to leave it here
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "no network namespace can be made here";
        }
        EXPECT_TRUE(made) << run;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << run << " " << status;
    }
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // CTest's skip code, as for the tests that tools/in-netns runs itself.
    return failed == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : failed;
}
