// The module library run by the module host program, as a user runs it: real receiver logs
// through a pipe on standard input in chunks of every size, and through a pseudo-terminal as a
// serial receiver.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Fd {
  public:
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
};

// modhost running the GPS port module with the echo on, its output going to a file.
class Modhost {
  public:
    // bytesArg: "0" for standard input, "0=DEVICE" for a device. stdinFd becomes its input.
    Modhost(const std::string& bytesArg, int stdinFd, int closeInChild) {
        outPath = dir.path("out.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
        if (closeInChild >= 0)
            posix_spawn_file_actions_addclose(&actions, closeInChild);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {MODHOST_PROGRAM, "--lib", JSATFIX_LIBRARY, "--bytes",
                                         bytesArg,        "--int", "1=1",           "--debug"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, MODHOST_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Modhost() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Exit status, or -1 when it did not end within the limit (it is then killed).
    int wait() {
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (pid > 0 && Clock::now() < limit) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    std::string output() const { return readFile(outPath); }

    TempFolder dir{"gpsport-e2e"};
    std::string outPath;
    pid_t pid = -1;
};

// Waits until the reader has taken every byte queued in the pipe fd.
bool drained(int fd) {
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < limit) {
        int queued = 0;
        if (ioctl(fd, FIONREAD, &queued) != 0 || queued == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return false;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Runs modhost on the bytes through a pipe. chunkSizes empty: everything in one write;
// otherwise each chunk is taken whole by one read before the next is written.
std::string runThroughPipe(const std::string& bytes, const std::vector<size_t>& chunkSizes) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    Fd readEnd(fds[0]), writeEnd(fds[1]);
    Modhost host("0", readEnd.fd, writeEnd.fd);
    readEnd.reset();
    if (chunkSizes.empty()) {
        EXPECT_TRUE(writeAll(writeEnd.fd, bytes.data(), bytes.size()));
    } else {
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i) {
            const size_t n = std::min(chunkSizes[i % chunkSizes.size()], bytes.size() - at);
            EXPECT_TRUE(writeAll(writeEnd.fd, bytes.data() + at, n));
            EXPECT_TRUE(drained(writeEnd.fd));
            at += n;
        }
    }
    writeEnd.reset();
    EXPECT_EQ(host.wait(), 0);
    return host.output();
}

int countLinesStarting(const std::string& text, const std::vector<std::string>& prefixes) {
    std::istringstream in(text);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        for (const std::string& p : prefixes)
            count += line.rfind(p, 0) == 0 ? 1 : 0;
    return count;
}

std::string logPath(const std::string& name) {
    return std::string(NMEA_LOGS) + "/" + name;
}

std::vector<std::string> logNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(NMEA_LOGS))
        if (entry.path().extension() == ".nmea")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ModhostEndToEnd, ReceiverLogsInAnyChunking) {
    std::string allLogs, allOutputs;
    for (const std::string& name : logNames()) {
        SCOPED_TRACE(name);
        const std::string log = readFile(logPath(name));
        ASSERT_FALSE(log.empty());
        const std::string whole = runThroughPipe(log, {});
        // Every GSV of the GP talker announces the satellites; every GGA or GLL of that talker is
        // complete in these logs and announces both positions; nothing else announces anything.
        const int positions = countLinesStarting(log, {"$GPGGA", "$GPGLL"});
        EXPECT_EQ(countLinesStarting(whole, {"number satellites = "}), countLinesStarting(log, {"$GPGSV"}));
        for (const char* tag : {"laT = ", "lOn = ", "flat = ", "flon = "})
            EXPECT_EQ(countLinesStarting(whole, {tag}), positions) << tag;
        // The echo shows every line of the log.
        EXPECT_EQ(countLinesStarting(whole, {"debug: "}), countLinesStarting(log, {""}));
        allLogs += log;
        allOutputs += whole;
    }
    // Each log ends with a line end, so the logs one after the other give the outputs one after
    // the other, whatever the chunks.
    std::vector<size_t> sizes;
    std::minstd_rand random(20250101);
    for (int i = 0; i < 997; ++i)
        sizes.push_back(1 + random() % 97);
    EXPECT_EQ(runThroughPipe(allLogs, sizes), allOutputs);
}

TEST(ModhostEndToEnd, OneByteAtATime) {
    const std::string log = readFile(logPath("garmin48.nmea"));
    const std::string whole = runThroughPipe(log, {});
    EXPECT_EQ(runThroughPipe(log, {1}), whole);
    // The first fix of the log, southern and eastern, with its decimals unsigned.
    const std::string first =
        "debug: $GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,*53\n"
        "laT = 45 27.458 S\nlOn = 167 09.165 E\nflat = 45.457633333333334\nflon = 167.15275\n";
    EXPECT_NE(whole.find(first), std::string::npos);
}

TEST(ModhostEndToEnd, LongProprietaryLinesCostOnlyThemselves) {
    // A 300-character status line after every fifth sentence, all of it in one write: the host
    // reads up to 4096 bytes at a time, so long lines sit in the middle of its chunks.
    const std::string log = readFile(logPath("garmin48.nmea"));
    const std::string status = "$PSTAT," + std::string(293, 'x');
    std::istringstream in(log);
    std::string mixed;
    int lines = 0, inserted = 0;
    for (std::string line; std::getline(in, line);) {
        mixed += line + "\n";
        if (++lines % 5 == 0) {
            mixed += status + "\r\n";
            ++inserted;
        }
    }
    const std::string output = runThroughPipe(mixed, {});
    std::istringstream out(output);
    std::string withoutStatus;
    int echoed = 0;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("debug: $PSTAT,", 0) == 0) {
            EXPECT_EQ(line, "debug: " + status.substr(0, 199));
            ++echoed;
        } else {
            withoutStatus += line + "\n";
        }
    }
    EXPECT_EQ(echoed, inserted);
    EXPECT_EQ(withoutStatus, runThroughPipe(log, {}));
}

TEST(ModhostEndToEnd, ReceiverOnPseudoTerminal) {
    const std::string log = readFile(logPath("pharos-360.nmea"));
    int masterFd = -1, slaveFd = -1;
    ASSERT_EQ(openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr), 0);
    Fd master(masterFd), slave(slaveFd);
    const std::string device = ttyname(slave.fd);
    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    fcntl(master.fd, F_SETFD, FD_CLOEXEC);
    fcntl(slave.fd, F_SETFD, FD_CLOEXEC);
    Modhost host("0=" + device, devNull.fd, -1);

    // Write only once the host has switched the line to raw bytes.
    bool raw = false;
    for (const auto limit = Clock::now() + std::chrono::seconds(20); !raw && Clock::now() < limit;) {
        termios t{};
        raw = tcgetattr(slave.fd, &t) == 0 && (t.c_lflag & ICANON) == 0 && (t.c_iflag & ICRNL) == 0;
        if (!raw)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(raw);
    const std::string expected = runThroughPipe(log, {});
    for (size_t at = 0; at < log.size(); at += 64)
        ASSERT_TRUE(writeAll(master.fd, log.data() + at, std::min<size_t>(64, log.size() - at)));
    // The terminal hands bytes on asynchronously: unplug only once everything has come through.
    for (const auto limit = Clock::now() + std::chrono::seconds(20);
         host.output().size() < expected.size() && Clock::now() < limit;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Unplugging the receiver ends the run, as a failure; what came before it is all there.
    slave.reset();
    master.reset();
    EXPECT_EQ(host.wait(), 1);
    EXPECT_EQ(host.output(), expected);
}

} // namespace
