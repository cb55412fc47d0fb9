// Runs the real zelltest program against a real listener on a loopback address at port 3503.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Set in main from the command line before any test runs.
std::string zelltestPath;
const std::string usage = "Usage: zelltest [<ip> (default is 127.0.0.1)]\n";

// Listens on address:3503 and collects what one client sends, until it closes or `closeAfter`
// bytes arrived (then the listener closes the connection itself).
class Listener {
  public:
    // Every test listens on its own 127.0.0.x address at port 3503, and SO_REUSEADDR lets an
    // address be bound again right after an earlier test closed it. The accepting thread starts
    // here, so the listener is ready before the probe is launched.
    explicit Listener(const char* address, std::size_t closeAfter = 0) : closeAfter_(closeAfter) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(3503);
        a.sin_addr.s_addr = inet_addr(address);
        // A failure is recorded but construction continues; the thread then simply times out
        // waiting for a client.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0) {
            ADD_FAILURE() << "cannot listen on " << address << ":3503: " << std::strerror(errno);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Listener() {
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(fd_);
    }
    // Waits (bounded) until the client is done; returns every byte received.
    std::string received() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return data_;
    }
    bool closedByUs() const { return closed_; }

  private:
    void run() {
        pollfd p{fd_, POLLIN, 0};
        // Waits at most 5 seconds for a client. When the probe never connects, data_ stays empty.
        if (::poll(&p, 1, 5000) <= 0) {
            return;
        }
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) {
            return;
        }
        char buf[4096];
        // Reading is bounded to 10 seconds. A 200 ms poll timeout only loops back to check the
        // deadline.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 200) <= 0) {
                continue;
            }
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            data_.append(buf, static_cast<std::size_t>(n));
            // A closeAfter_ of 0 means never. With 6, receiving "first\n" makes the listener close
            // the connection itself.
            if (closeAfter_ != 0 && data_.size() >= closeAfter_) {
                closed_ = true;
                break;
            }
        }
        ::close(c);
    }

    int fd_ = -1;
    std::size_t closeAfter_;
    std::string data_;
    bool closed_ = false;
    std::thread thread_;
};

struct ProbeRun {
    std::string out;
    int status = -1;
};

// Starts zelltest with the given arguments; `feed` writes its standard input (then it is closed).
template <typename Feed> ProbeRun runProbe(std::vector<std::string> args, Feed feed) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        // In the child, the pipes replace standard input and output, and argv[0] is the program
        // path.
        std::vector<char*> argv{const_cast<char*>(zelltestPath.c_str())};
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when exec fails. _exit skips the test process's exit handlers and the stdio
        // buffers copied by fork.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ProbeRun r;
    // A separate reader keeps the probe from blocking on a full output pipe while feed is still
    // writing.
    std::thread collect([&r, fd = out[0]] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            r.out.append(buf, static_cast<std::size_t>(n));
        }
    });
    feed(in[1]);
    ::close(in[1]);
    // Bounded wait for the program to end.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 checks 100 ms apart, about 10 seconds in all.
        int st;
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            // Death by a signal becomes 128 plus the signal number, so it never equals the -1 that
            // means not ended.
            r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (r.status == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "zelltest did not end";
    }
    // The reader sees end of file only because the parent closed its copy of out[1] earlier.
    collect.join();
    ::close(out[0]);
    return r;
}

// Stops quietly on a failed write, for example when the probe has already ended.
void writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

auto text(const std::string& s) {
    return [s](int fd) { writeAll(fd, s); };
}

// Expected output up to and including the first prompt after a successful connection.
std::string header(const char* address) {
    return usage + "Attempting connection to " + address + " port 3503\n..connected\n> ";
}

} // namespace

// "Quit" and " quit" are not stop words, because the match is case-sensitive and anchored at the
// start. "last" has no newline and is sent without one.
TEST(Zelltest, SendsEachLineWithEchoAndPromptUntilEndOfInput) {
    Listener renderer("127.0.0.2");
    ProbeRun r = runProbe({"127.0.0.2"}, text("camera 1 2 3\n\nQuit\n quit\nlast"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(renderer.received(), "camera 1 2 3\n\nQuit\n quit\nlast");
    EXPECT_EQ(r.out, header("127.0.0.2") + "Sending '''camera 1 2 3\n'''\n> Sending '''\n'''\n> " +
                         "Sending '''Quit\n'''\n> Sending ''' quit\n'''\n> Sending '''last'''\n> ");
}

// The length comes from readPiece, so all 13 bytes are sent even though the %s echo stops at each
// zero byte.
TEST(Zelltest, ZeroByteInALineIsSentWithTheRest) {
    Listener renderer("127.0.0.11");
    const std::string input("ab\0cd\n\0\nlast\n", 13);
    ProbeRun r = runProbe({"127.0.0.11"}, text(input));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(renderer.received(), input);
    // The echo shows the line as a text, up to its zero byte.
    EXPECT_EQ(r.out, header("127.0.0.11") + "Sending '''ab'''\n> Sending ''''''\n> Sending '''last\n'''\n> ");
}

// Stop words match as prefixes, with or without a newline. "after" is never sent, and "first" is
// sent before the stop.
TEST(Zelltest, StopWordsEndWithoutSendingTested) {
    for (const char* stop : {"quitting\n", "byebye\n", "exit now\n", "quit\n", "bye", "exit"}) {
        Listener renderer("127.0.0.3");
        ProbeRun r = runProbe({"127.0.0.3"}, text(std::string("first\n") + stop + "after\n"));
        EXPECT_EQ(r.status, 0) << stop;
        EXPECT_EQ(renderer.received(), "first\n") << stop;
        EXPECT_EQ(r.out, header("127.0.0.3") + "Sending '''first\n'''\n> ") << stop;
    }
}

// 2500 characters plus a newline arrive as pieces of 998, 998, and 504 plus the newline. The
// second piece starts at index 998.
TEST(Zelltest, LongLineGoesIn998CharacterPieces) {
    Listener renderer("127.0.0.4");
    std::string line(2500, 'x');
    line[998] = 'q'; // a piece starting with "quit" would stop; "q" alone does not
    ProbeRun r = runProbe({"127.0.0.4"}, text(line + "\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(renderer.received(), line + "\n");
    std::string expected = header("127.0.0.4");
    expected += "Sending '''" + line.substr(0, 998) + "'''\n> ";
    expected += "Sending '''" + line.substr(998, 998) + "'''\n> ";
    expected += "Sending '''" + line.substr(1996) + "\n'''\n> ";
    EXPECT_EQ(r.out, expected);
}

// The second piece starts with "exit", so the probe stops after sending only the 998 'a's.
TEST(Zelltest, PieceOfLongLineIsTestedForStopWordsOnItsOwn) {
    Listener renderer("127.0.0.5");
    std::string line = std::string(998, 'a') + "exit and more\n";
    ProbeRun r = runProbe({"127.0.0.5"}, text(line));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(renderer.received(), std::string(998, 'a'));
}

// With two arguments argc is 3, not 2, so the default address is used.
TEST(Zelltest, AddressRuleNoArgumentOrTwoArgumentsMeanLoopback) {
    // Nothing listens on 127.0.0.1:3503 in the tests, so both runs report the failed connection.
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"127.0.0.6", "127.0.0.7"}}) {
        ProbeRun r = runProbe(args, text("hello\n"));
        EXPECT_EQ(r.out,
                  usage + "Attempting connection to 127.0.0.1 port 3503\nCould not connect to renderer.\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Zelltest, NothingListeningIsReportedWithStatus1) {
    ProbeRun r = runProbe({"127.0.0.8"}, text("hello\n"));
    EXPECT_EQ(r.out,
              usage + "Attempting connection to 127.0.0.8 port 3503\nCould not connect to renderer.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Zelltest, NotADottedAddressIsNotLookedUp) {
    ProbeRun r = runProbe({"localhost"}, text("hello\n"));
    EXPECT_EQ(r.out,
              usage + "Attempting connection to localhost port 3503\nCould not connect to renderer.\n");
    EXPECT_EQ(r.status, 1);
}

// The listener closes after 6 bytes. Later sends fail without ending the probe, which still echoes
// each line and exits with 0.
TEST(Zelltest, RendererClosingPartWayDoesNotEndTheProbe) {
    Listener renderer("127.0.0.10", 6);
    ProbeRun r = runProbe({"127.0.0.10"}, [&](int fd) {
        writeAll(fd, "first\n");
        // received joins the listener thread, so the connection is closed before any "more" line
        // is written.
        EXPECT_EQ(renderer.received(), "first\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < 5; ++i) {
            writeAll(fd, "more\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    EXPECT_TRUE(renderer.closedByUs());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Sending '''more\n'''\n> Sending '''more\n'''\n> Sending '''more\n'''\n> "),
              std::string::npos);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest removes its own flags first, leaving the program path in argv[1].
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelltest_test PATH-TO-ZELLTEST\n");
        return 2;
    }
    zelltestPath = argv[1];
    // Without this, writing to a probe that has already stopped, as after a stop word, would end
    // the test process.
    std::signal(SIGPIPE, SIG_IGN);
    return RUN_ALL_TESTS();
}
