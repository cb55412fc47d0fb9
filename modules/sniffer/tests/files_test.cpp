// Node file and port file read from real files on disk; slot and id tables; thresholds.
#include "OtherProgram.h"
#include "TempFolder.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_krn_switcher.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <string>
#include <utility>
#include <vector>

namespace {

struct NodeLine {
    int id;
    std::string name;
};

// nodes lists the expected nodes in slot order, and maxId is the highest id the id table reaches.
struct NodeFileCase {
    const char* what;
    std::string content;
    std::vector<NodeLine> nodes; // in slot order; empty: the load fails
    int maxId;
};

// Cases show that ids above 1000 are skipped while later lines still load, and a line over 255
// characters is read in pieces, its rest as a new line. CR, LF and CR LF all end a line. A first
// token with no digits gives id 0, and digits followed by letters keep their number. A repeated id
// gets a second slot.
TEST(NodeFile, LinesBecomeNodesInFileOrder) {
    // 1 + 254 = 255 characters, so the "42 tail" after it is read as a line of its own.
    const std::string longComment = "#" + std::string(254, 'x');
    const std::vector<NodeFileCase> cases = {
        {"comments, empty lines and the id limit",
         "# nodes\n\n   \n7\n12 alpha\n2000 beta\n",
         {{7, ""}, {12, "alpha"}},
         12},
        {"only id 0", "0\n", {{0, ""}}, 0},
        {"1000 accepted, 1001 skipped", "1001 b\n1000 a\n", {{1000, "a"}}, 1000},
        {"a word as id and a number with letters", "word delta\n12abc\n", {{0, "delta"}, {12, ""}}, 12},
        {"third token ignored, # in a name",
         "3 gamma delta\n5 #hash\n\t  # indented comment\n",
         {{3, "gamma"}, {5, "#hash"}},
         5},
        {"rest of a long comment is a line",
         longComment + "42 tail\n" + longComment + "\n",
         {{42, "tail"}},
         42},
        {"rest of a long line with a name",
         "8 " + std::string(253, 'n') + "9 nine\n",
         {{8, std::string(253, 'n')}, {9, "nine"}},
         9},
        {"last line without a break", "4 a\n5 last", {{4, "a"}, {5, "last"}}, 5},
        {"CR LF line ends", "7 alpha\r\n8\r\n", {{7, "alpha"}, {8, ""}}, 8},
        {"CR line ends", "7 alpha\r# comment\r\r8\r9 nine", {{7, "alpha"}, {8, ""}, {9, "nine"}}, 9},
        {"CR, LF and CR LF mixed", "1 a\r2 b\n3 c\r\n4\r", {{1, "a"}, {2, "b"}, {3, "c"}, {4, ""}}, 4},
        {"CR LF split at the 255th character",
         "#" + std::string(253, 'x') + "\r\n5 five\r\n",
         {{5, "five"}},
         5},
        {"rest of a long line with a name, CR line ends",
         "8 " + std::string(253, 'n') + "9 nine\r10 ten\r",
         {{8, std::string(253, 'n')}, {9, "nine"}, {10, "ten"}},
         10},
        {"signs", "+6 plus\n-3 minus\n", {{6, "plus"}, {-3, "minus"}}, 6},
        {"ids beyond the int range", "99999999999 big\n-99999999999 small\n", {{INT_MIN, "small"}}, 0},
        {"repeated id keeps its slot", "4 first\n4 second\n", {{4, "first"}, {4, "second"}}, 4},
        {"comments only", "# a\n#b c\n", {}, 0},
        {"empty file", "", {}, 0},
        {"ids above the limit only", "1001\n5000 x\n", {}, 0},
        {"binary bytes", std::string("\0\x01\xff 9\n", 6) + "2 two\n", {{2, "two"}}, 2},
    };
    TempFolder files;
    ASSERT_TRUE(files.ok());
    for (const NodeFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh switcher per case, so no case sees the nodes of an earlier load.
        qs_krn_switcher sw(250, 20);
        const bool loaded = sw.loadNodeFile(files.write("nodes.nod", c.content).c_str());
        // A load succeeds only when at least one node was read.
        ASSERT_EQ(loaded, !c.nodes.empty());
        EXPECT_EQ(sw.nodeFileLoaded_, loaded);
        ASSERT_EQ(sw.count, c.nodes.size());
        EXPECT_EQ(sw.maxId, c.maxId);
        const qs_krn_nodeHandler* prev = nullptr;
        for (unsigned s = 0; s < sw.count; ++s) {
            const qs_krn_nodeHandler* node = sw.nodeAt(s);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->id, c.nodes[s].id);
            EXPECT_EQ(node->name, c.nodes[s].name);
            EXPECT_EQ(sw.nodeIdAt(s), c.nodes[s].id);
            // Slots also form a doubly linked list from nodeList, in the same order.
            EXPECT_EQ(node->prev, prev);
            EXPECT_EQ(s == 0 ? sw.nodeList : prev->next, node);
            prev = node;
            // The first node with an id is the one that id reaches; negative ids reach none.
            const qs_krn_nodeHandler* byId = sw.nodeById(node->id);
            if (node->id < 0) {
                EXPECT_EQ(byId, nullptr);
            } else {
                // With a repeated id, nodeById reaches the first slot that has it.
                unsigned first = 0;
                while (c.nodes[first].id != node->id) {
                    ++first;
                }
                EXPECT_EQ(byId, sw.nodeAt(first));
            }
        }
        if (prev) {
            EXPECT_EQ(prev->next, nullptr);
        }
        // One past the last slot gives null and id 0, and an id past maxId reaches no node.
        EXPECT_EQ(sw.nodeAt(sw.count), nullptr);
        EXPECT_EQ(sw.nodeIdAt(sw.count), 0);
        EXPECT_EQ(sw.nodeById(-1), nullptr);
        EXPECT_EQ(sw.nodeById(c.maxId + 1), nullptr);
    }
}

TEST(NodeFile, IdTableHoldsOnlyLoadedIds) {
    TempFolder files;
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadNodeFile(files.write("n.nod", "7\n12 alpha\n").c_str()));
    // Only 7 and 12 are loaded; the ids between and around them reach nothing.
    EXPECT_EQ(sw.nodeById(7), sw.nodeAt(0));
    EXPECT_EQ(sw.nodeById(12), sw.nodeAt(1));
    for (int id : {0, 8, 11, 13, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(sw.nodeById(id), nullptr) << id;
    }
}

TEST(NodeFile, FailedLoadLeavesNoNodes) {
    TempFolder files;
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadNodeFile(files.write("n.nod", "0\n7 seven\n").c_str()));
    // clearUpdated takes a slot, here slot 1, the node with id 7.
    sw.nodeAt(1)->updated = true;
    sw.clearUpdated(1);
    EXPECT_FALSE(sw.nodeAt(1)->updated);
    // A missing file and a file of comments alone both fail. A good load comes first each time, to
    // show that the failing one clears its nodes.
    for (const std::string& path : {files.path("missing.nod"), files.write("c.nod", "# only\n")}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(sw.loadNodeFile(files.write("n.nod", "0\n").c_str()));
        EXPECT_FALSE(sw.loadNodeFile(path.c_str()));
        EXPECT_FALSE(sw.nodeFileLoaded_);
        EXPECT_EQ(sw.count, 0u);
        EXPECT_EQ(sw.maxId, 0);
        EXPECT_EQ(sw.nodeList, nullptr);
        EXPECT_EQ(sw.nodeAt(0), nullptr);
        EXPECT_EQ(sw.nodeIdAt(0), 0);
        EXPECT_EQ(sw.nodeById(0), nullptr);
        // With no nodes these calls still run, and setThresholds still sets the switcher's own
        // values.
        sw.clearUpdated(0);
        sw.setThresholds(1.0, 3.0);
        EXPECT_EQ(sw.mediumMs, 1000);
        EXPECT_EQ(sw.badMs, 3000);
    }
    // A null path and a folder fail too; unloading with nothing loaded reports success, twice.
    EXPECT_FALSE(sw.loadNodeFile(nullptr));
    EXPECT_FALSE(sw.loadNodeFile(files.path("").c_str())); // a folder
    EXPECT_TRUE(sw.unloadNodeFile());
    EXPECT_TRUE(sw.unloadNodeFile());
}

struct PortLine {
    std::string label;
    std::string group;
    int port;
};

// Cases show that a line needs three tokens and the group is kept as written. The port is read as
// a number with trailing letters ignored, kept when negative or above 65535, and 0 with no digits.
// Tokens after the third are ignored, and # lines and leading white space are skipped.
TEST(PortFile, LinesBecomePortsInFileOrder) {
    const std::vector<std::pair<std::string, std::vector<PortLine>>> cases = {
        {"# label group port\nlab 239.1.1.1\none 239.1.1.2 5000x extra\n\n two  not-an-address -7\n"
         "#skip 239.9.9.9 1\nthree 239.1.1.3 70000",
         {{"one", "239.1.1.2", 5000}, {"two", "not-an-address", -7}, {"three", "239.1.1.3", 70000}}},
        {"a b c\r\n", {{"a", "b", 0}}},
        {"a 239.1.1.1 1\rb 239.1.1.2 2\r", {{"a", "239.1.1.1", 1}, {"b", "239.1.1.2", 2}}},
        {"# only a comment\n", {}},
        {"only two\n", {}},
        {"", {}},
    };
    TempFolder files;
    ASSERT_TRUE(files.ok());
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content);
        // 300 and 7 reach every port's receiver as item size and capacity, checked below.
        qs_krn_switcher sw(300, 7);
        const bool loaded = sw.loadPortFile(files.write("ports.mcp", content).c_str());
        ASSERT_EQ(loaded, !expected.empty());
        EXPECT_EQ(sw.portFileLoaded_, loaded);
        ASSERT_EQ(sw.portCount, expected.size());
        for (unsigned i = 0; i < sw.portCount; ++i) {
            const qs_krn_portHandler& p = *sw.ports[i];
            EXPECT_EQ(p.label, expected[i].label);
            EXPECT_EQ(p.groupAddress, expected[i].group);
            EXPECT_EQ(p.udpPort, expected[i].port);
            EXPECT_EQ(p.receiver->groupAddress, expected[i].group);
            EXPECT_EQ(p.receiver->udpPort, expected[i].port);
            EXPECT_EQ(p.receiver->front->itemSize, 300);
            EXPECT_EQ(p.receiver->back->capacity, 7u);
            EXPECT_EQ(p.owner, &sw);
            // Loading does not start a port.
            EXPECT_FALSE(p.running);
            EXPECT_EQ(p.prev, i == 0 ? nullptr : sw.ports[i - 1]);
            EXPECT_EQ(i == 0 ? sw.portList : sw.ports[i - 1]->next, &p);
        }
        if (!loaded) {
            EXPECT_EQ(sw.portList, nullptr);
        }
    }
}

// A second load replaces the ports, and a failed load leaves none; servicing, stopping and
// unloading an empty set still work.
TEST(PortFile, ReloadReplacesAndFailedLoadClears) {
    TempFolder files;
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadPortFile(files.write("a.mcp", "a 239.1.1.1 1\nb 239.1.1.2 2\n").c_str()));
    ASSERT_TRUE(sw.loadPortFile(files.write("b.mcp", "c 239.1.1.3 3\n").c_str()));
    ASSERT_EQ(sw.portCount, 1u);
    EXPECT_EQ(sw.ports[0]->label, "c");
    EXPECT_FALSE(sw.loadPortFile(files.path("missing.mcp").c_str()));
    EXPECT_FALSE(sw.portFileLoaded_);
    EXPECT_EQ(sw.portCount, 0u);
    EXPECT_EQ(sw.portList, nullptr);
    sw.serviceAllPorts();
    sw.stopAllPorts();
    EXPECT_TRUE(sw.unloadPortFile());
}

// Another program holding a write lease on a file, as a file server does. It reports on a pipe:
// 'h' once it holds the lease, then 'g' when it gave the lease up on being told that the file is
// being opened ('t' if it was not told within 20 s, 'n' if it could not take the lease).
class LeaseHolder {
  public:
    // report_ is declared before holder_, so the pipe exists before the holder is started with its
    // write end.
    explicit LeaseHolder(const std::string& path)
        : report_(openPipe()), holder_([name = path.c_str(), to = report_[1]] { return hold(name, to); }) {
        // Only the holder writes, so this side keeps just the read end.
        if (report_[1] >= 0) {
            ::close(report_[1]); // the holder's end
        }
    }
    ~LeaseHolder() {
        if (report_[0] >= 0) {
            ::close(report_[0]);
        }
    }
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;

    // What it reports next, or 0 when it said nothing more within 30 s.
    char next() const {
        pollfd p{report_[0], POLLIN, 0};
        char said = 0;
        // Returns 0 also when the pipe could not be made or the read fails.
        if (report_[0] < 0 || ::poll(&p, 1, 30000) != 1 || ::read(report_[0], &said, 1) != 1) {
            return 0;
        }
        return said;
    }

  private:
    // SIGIO is blocked before the lease is taken, so the notice of a break waits to be taken by
    // sigtimedwait instead of running its default action, which ends the process.
    static int hold(const char* name, int to) {
        sigset_t told;
        sigemptyset(&told);
        sigaddset(&told, SIGIO); // the signal that a lease is being broken, by default
        sigprocmask(SIG_BLOCK, &told, nullptr);
        const int fd = ::open(name, O_RDONLY);
        // A write lease is refused while another open refers to the file, and that failure is
        // reported as 'n'.
        if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
            return say(to, 'n');
        }
        say(to, 'h');
        const timespec bound{20, 0};
        // The holder gave up only when the notice came within 20 s and the lease was then dropped.
        const bool gaveUp =
            ::sigtimedwait(&told, nullptr, &bound) == SIGIO && ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
        return say(to, gaveUp ? 'g' : 't');
    }
    static int say(int to, char what) { return ::write(to, &what, 1) == 1 ? 0 : 1; }
    // On failure both ends are -1, which next() and the destructor check.
    static std::array<int, 2> openPipe() {
        std::array<int, 2> fds{-1, -1};
        if (::pipe(fds.data()) != 0) {
            fds = {-1, -1};
        }
        return fds;
    }

    std::array<int, 2> report_; // read end, write end
    OtherProgram holder_;
};

// A node or port file on which another program holds a write lease is waited for, as any program
// that opens it waits, until that program gives the lease up; then it loads.
TEST(NodeAndPortFile, LeasedFileLoadsOnceTheLeaseIsGivenUp) {
    // Member pointers let one loop run both loaders and read both counts.
    struct Case {
        const char* name;
        const char* content;
        bool (qs_krn_switcher::*load)(const char*);
        std::uint32_t qs_krn_switcher::*loaded;
    };
    const Case cases[] = {
        {"lease.nod", "1 a\n", &qs_krn_switcher::loadNodeFile, &qs_krn_switcher::count},
        {"lease.mcp", "a 239.1.1.1 1\n", &qs_krn_switcher::loadPortFile, &qs_krn_switcher::portCount},
    };
    TempFolder files;
    ASSERT_TRUE(files.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.write(c.name, c.content);
        LeaseHolder holder(path);
        // Loading starts only once the lease is held, so the open has to wait for the lease to be
        // broken.
        ASSERT_EQ(holder.next(), 'h');
        qs_krn_switcher sw(250, 20);
        // This returns only after the holder drops the lease; the load then reads the file's one
        // line.
        EXPECT_TRUE((sw.*c.load)(path.c_str()));
        EXPECT_EQ(sw.*c.loaded, 1u);
        // 'g' shows that the holder was told of the open and gave the lease up rather than timing
        // out.
        EXPECT_EQ(holder.next(), 'g');
    }
}

struct ThresholdCase {
    double medium;
    double bad;
    int mediumMs;
    int badMs;
};

// Cases show that seconds become milliseconds by absolute value, truncated (2.9999 gives 2999,
// 0.0004 gives 0) and capped at INT_MAX, which 2147483.647 reaches exactly; infinities give
// INT_MAX and NaN gives 0.
TEST(Thresholds, SecondsBecomeWholeMilliseconds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ThresholdCase> cases = {
        {2.0, 4.0, 2000, 4000},
        {-1.5, 0.0004, 1500, 0},
        {2.9999, 0.001, 2999, 1},
        {2147483.647, -2147483.647, INT_MAX, INT_MAX},
        {2147483.648, 1e300, INT_MAX, INT_MAX},
        {inf, -inf, INT_MAX, INT_MAX},
        {nan, 0.0, 0, 0},
    };
    TempFolder files;
    qs_krn_switcher sw(250, 20);
    // These are the starting values, which nodes of a load take before any setThresholds call.
    EXPECT_EQ(sw.mediumMs, 4000);
    EXPECT_EQ(sw.badMs, 2000);
    ASSERT_TRUE(sw.loadNodeFile(files.write("n.nod", "1\n2\n3\n").c_str()));
    EXPECT_EQ(sw.nodeAt(2)->mediumMs, 4000);
    EXPECT_EQ(sw.nodeAt(2)->badMs, 2000);
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(c.medium);
        // Sets the switcher's values and those of every loaded node, both checked below.
        sw.setThresholds(c.medium, c.bad);
        EXPECT_EQ(sw.mediumMs, c.mediumMs);
        EXPECT_EQ(sw.badMs, c.badMs);
        for (unsigned s = 0; s < sw.count; ++s) {
            EXPECT_EQ(sw.nodeAt(s)->mediumMs, c.mediumMs);
            EXPECT_EQ(sw.nodeAt(s)->badMs, c.badMs);
        }
    }
    // Records of a later load take the current values.
    sw.setThresholds(2.0, 4.0);
    ASSERT_TRUE(sw.loadNodeFile(files.write("m.nod", "9\n").c_str()));
    EXPECT_EQ(sw.nodeAt(0)->mediumMs, 2000);
    EXPECT_EQ(sw.nodeAt(0)->badMs, 4000);
}

} // namespace
