// End to end: the module host program loads the module library, runs it on node and port files,
// and prints the node outputs while this test sends real multicast datagrams on loopback (inside
// a private network namespace).
#include "LoopbackMulticast.h"
#include "NodeSentence.h"
#include "OtherProgram.h"
#include "SnifferHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

extern char** environ;

namespace {

const char* const group = "239.192.30.1";

// The module host as a child process whose standard output (and, when asked, standard error) this
// test reads line by line.
class ModuleHostProcess {
  public:
    explicit ModuleHostProcess(const std::vector<std::string>& args, bool withErrors = false) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        std::vector<std::string> all = {MODHOST_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (withErrors) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        }
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~ModuleHostProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }
    ModuleHostProcess(const ModuleHostProcess&) = delete;
    ModuleHostProcess& operator=(const ModuleHostProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool ended() const { return out_ < 0 && pending_.find('\n') == std::string::npos; }

    // The next complete output line, or false when none came within waitMs or the output ended.
    bool nextLine(std::string& line, int waitMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) {
                return false;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(out_);
                out_ = -1;
                continue;
            }
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

    // Asks the host to stop as an operator would, and returns its exit status (-1 if it hung).
    int stop() {
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// "tag = value" into its two parts.
bool splitLine(const std::string& line, std::string& tag, std::string& value) {
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) {
        return false;
    }
    tag = line.substr(0, eq);
    value = line.substr(eq + 3);
    return true;
}

// The whole of a small file such as one under /proc, or empty.
std::string contentOf(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// A program asleep in open(), as a writer of a FIFO is until a reader opens it.
bool asleepInOpen(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = contentOf(proc + "/stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && stat.compare(name, 4, ") S ") == 0 &&
           contentOf(proc + "/syscall").rfind(std::to_string(SYS_openat) + " ", 0) == 0;
}

// A program writing the node line "1 a" into a FIFO, as `printf '1 a\n' > fifo` does; once it is
// asleep in open(), waiting for a reader, or not within 20 s, the constructor returns.
class FifoWriter {
  public:
    explicit FifoWriter(const std::string& fifo)
        : writer_([name = fifo.c_str()] {
              const int fd = ::open(name, O_WRONLY);
              return fd >= 0 && ::write(fd, "1 a\n", 4) == 4 ? 0 : 1;
          }) {
        for (int i = 0; i < 2000 && writer_.started() && !asleepInOpen(writer_.pid()); ++i) {
            ::usleep(10000);
        }
    }

    // Still asleep in open(): nothing has opened the FIFO for reading.
    bool waits() { return !writer_.ended() && asleepInOpen(writer_.pid()); }

    // Opens the FIFO for reading, which lets a waiting writer through, and returns all it wrote.
    std::string read(const std::string& fifo) {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        std::string got;
        char buffer[64];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return got;
    }
    int status() { return writer_.wait(); }

  private:
    OtherProgram writer_;
};

} // namespace

TEST(SnifferModuleHost, PrintsNodePositionsAndHealthThatAgesAfterTheFixesStop) {
    TempFolder dir;
    LoopbackSender sender;
    const int port = freeUdpPort();
    const std::string nodes = dir.write("n.nod", "# field nodes\n17 alpha\n42 beta\n");
    const std::string ports =
        dir.write("p.mcp", std::string("yard ") + group + " " + std::to_string(port) + "\n");
    ModuleHostProcess host({"--lib", SNIFFER_LIBRARY, "--class", snifferClass, "--set",
                            "node file name=" + nodes, "--set", "port file name=" + ports, "--set",
                            "medium threshold=1.0", "--set", "bad threshold=2.0", "--int", "on off=1",
                            "--clock", "clock:50", "--ticks", "400"});
    ASSERT_TRUE(host.started());

    // Fixes go out until the host shows node 17 as good; then they stop and it must age.
    std::vector<int> healthOf17;
    std::map<std::string, std::string> last;
    bool sending = true;
    int utc = 100000;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!host.ended() && std::chrono::steady_clock::now() < deadline) {
        if (sending) {
            EXPECT_TRUE(sender.send(
                group, port, nodeDatagram(17, "GPGLL,4916.45,N,12311.12,W," + std::to_string(utc) + ",A,A")));
            ++utc;
        }
        if (!host.nextLine(line, 50)) {
            continue;
        }
        std::string tag;
        std::string value;
        ASSERT_TRUE(splitLine(line, tag, value)) << line;
        last[tag] = value;
        if (tag == "health of node 0" && last["utc of node 0"] != "0") {
            const int h = std::atoi(value.c_str());
            if (healthOf17.empty() || healthOf17.back() != h) {
                healthOf17.push_back(h);
            }
            sending = false;
            if (h == 2) {
                break;
            }
        }
    }
    EXPECT_EQ(host.stop(), 0);

    EXPECT_EQ(healthOf17, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(last["node id of node 0"], "17");
    EXPECT_NEAR(std::atof(last["latitude of node 0"].c_str()), 49.274166666, 1e-6);
    EXPECT_NEAR(std::atof(last["longitude of node 0"].c_str()), -123.185333333, 1e-6);
    EXPECT_GE(std::atoi(last["utc of node 0"].c_str()), 36000000);
    EXPECT_GE(std::atof(last["idle time of node 0"].c_str()), 1.0);
    EXPECT_EQ(last["node id of node 1"], "42");
    EXPECT_EQ(last["utc of node 1"], "0");
    EXPECT_EQ(last["health of node 1"], "2");
}

TEST(SnifferModuleHost, WritesTheFaceAndTheSavedState) {
    TempFolder dir;
    const std::string nodes = dir.write("n.nod", "1\n2\n3\n");
    const std::string ports = dir.write("p.mcp", "a 239.192.30.2 47100\nb 239.192.30.3 47101\n");
    const std::string state = dir.path("state.json");
    const std::string svg = dir.path("face.svg");
    {
        ModuleHostProcess host({"--lib", SNIFFER_LIBRARY, "--set", "node file name=" + nodes, "--set",
                                "port file name=" + ports, "--set", "packet buffer size=40", "--svg", svg,
                                "--save", state});
        ASSERT_TRUE(host.started());
        std::string line;
        EXPECT_FALSE(host.nextLine(line, 5000)) << line; // nothing announced without a clock
        EXPECT_EQ(host.stop(), 0);
    }
    std::stringstream face;
    face << std::ifstream(svg).rdbuf();
    for (const char* text : {">KRN<", ">2 ports<", ">3 nodes<"}) {
        EXPECT_NE(face.str().find(text), std::string::npos) << text;
    }
    // The saved state brings the files back in a new run.
    ModuleHostProcess again({"--lib", SNIFFER_LIBRARY, "--load", state, "--clock", "0:20", "--ticks", "1"});
    std::string line;
    ASSERT_TRUE(again.nextLine(line, 5000));
    EXPECT_EQ(line, "node id of node 0 = 1");
}

TEST(SnifferModuleHost, StateWhoseFilesDoNotLoadStopsTheRunAndIsNotSavedOver) {
    TempFolder dir;
    // Relative names, as saved from another folder.
    const std::string saved = "{\"class\": \"JKRN_packet_sniffer\", \"content\": {"
                              "\"node file name\": \"elsewhere/field.nod\", "
                              "\"port file name\": \"elsewhere/field.mcp\"}}";
    const std::string state = dir.write("state.json", saved);
    ModuleHostProcess host({"--lib", SNIFFER_LIBRARY, "--load", state, "--save", state, "--int", "on off=1",
                            "--clock", "clock:20"});
    ASSERT_TRUE(host.started());
    std::string line;
    EXPECT_FALSE(host.nextLine(line, 10000)) << line; // ends before the run, having announced nothing
    ASSERT_TRUE(host.ended());
    EXPECT_EQ(host.stop(), 1);
    std::stringstream after;
    after << std::ifstream(state).rdbuf();
    EXPECT_EQ(after.str(), saved);

    // Setting the names mends the state in the same command.
    const std::string nodes = dir.write("n.nod", "1\n");
    const std::string ports = dir.write("p.mcp", "a 239.192.30.2 47100\n");
    ModuleHostProcess mend({"--lib", SNIFFER_LIBRARY, "--load", state, "--set", "node file name=" + nodes,
                            "--set", "port file name=" + ports, "--save", state});
    ASSERT_TRUE(mend.started());
    EXPECT_FALSE(mend.nextLine(line, 10000)) << line;
    EXPECT_EQ(mend.stop(), 0);
    std::stringstream mended;
    mended << std::ifstream(state).rdbuf();
    EXPECT_NE(mended.str().find("\"node file name\": \"" + nodes + "\""), std::string::npos) << mended.str();
    EXPECT_NE(mended.str().find("\"port file name\": \"" + ports + "\""), std::string::npos) << mended.str();
}

// A FIFO or a device as node or port file, given with --set or named in a --load state, is refused
// without being opened: modhost stops at once, says why and ends with status 1. A program waiting to
// write into the FIFO waits on, and its line reaches the reader that comes later.
TEST(SnifferModuleHost, FileThatIsNotARegularFileStopsTheRunAtOnce) {
    TempFolder dir;
    const std::string fifo = dir.path("f.nod");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string nodes = dir.write("n.nod", "1 a\n");
    const std::string ports = dir.write("p.mcp", "n 239.192.30.4 47102\n");
    const std::string state =
        dir.write("s.json", "{\"class\": \"JKRN_packet_sniffer\", \"content\": {\"node file name\": \"" +
                                fifo + "\", \"port file name\": \"" + ports + "\"}}");
    struct Case {
        std::vector<std::string> args;
        std::string said;
        bool writerWaits = false; // on the FIFO, from before modhost starts
    };
    const auto refused = [](const std::string& property, const std::string& file, const std::string& where) {
        return "modhost: property " + property + ": file \"" + file + "\"" + where + " is not a regular file";
    };
    const Case cases[] = {
        {{"--set", "node file name=" + fifo, "--set", "port file name=" + ports},
         refused("node file name", fifo, "")},
        {{"--set", "node file name=/dev/zero", "--set", "port file name=" + ports},
         refused("node file name", "/dev/zero", "")},
        {{"--set", "node file name=" + nodes, "--set", "port file name=" + fifo},
         refused("port file name", fifo, "")},
        {{"--set", "node file name=" + nodes, "--set", "port file name=/dev/zero"},
         refused("port file name", "/dev/zero", "")},
        {{"--load", state}, refused("node file name", fifo, " named in " + state)},
        {{"--set", "node file name=" + fifo, "--set", "port file name=" + ports},
         refused("node file name", fifo, ""),
         true},
        {{"--set", "node file name=" + nodes, "--set", "port file name=" + fifo},
         refused("port file name", fifo, ""),
         true},
        {{"--load", state}, refused("node file name", fifo, " named in " + state), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = {"--lib", SNIFFER_LIBRARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (const char* more : {"--int", "on off=1", "--clock", "clock:50"}) {
            args.emplace_back(more);
        }
        std::optional<FifoWriter> writer;
        if (c.writerWaits) {
            writer.emplace(fifo);
            ASSERT_TRUE(writer->waits());
        }
        ModuleHostProcess host(args, true);
        ASSERT_TRUE(host.started());
        std::string line;
        ASSERT_TRUE(host.nextLine(line, 20000)); // a hanging load says nothing and fails here
        EXPECT_EQ(line, c.said);
        EXPECT_FALSE(host.nextLine(line, 20000)) << line;
        ASSERT_TRUE(host.ended());
        EXPECT_EQ(host.stop(), 1);
        if (writer) {
            const bool waits = writer->waits();
            EXPECT_TRUE(waits) << "the writer was let through";
            if (waits) { // else the read would wait for ever
                EXPECT_EQ(writer->read(fifo), "1 a\n");
                EXPECT_EQ(writer->status(), 0);
            }
        }
    }
}
