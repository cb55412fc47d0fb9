// Real UDP multicast on the loopback of a private network namespace (run through tools/in-netns):
// receivers, ports and the manager end to end from node and port files on disk.
#include "LoopbackMulticast.h"
#include "NodeSentence.h"
#include "TempFolder.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_krn_switcher.h"
#include "qs_multicast_recv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int pollRounds = 2500; // times 2 ms: the longest any wait here may take
constexpr std::chrono::milliseconds pollPause{2};

// Waits until the receive thread has stored `n` datagrams in the back buffer (and, when asked,
// dropped one more).
bool waitStored(qs_multicast_recv& r, std::uint32_t n, bool overflow = false) {
    for (int i = 0; i < pollRounds; ++i) {
        r.lock();
        const bool done = r.back->writeIndex >= n && (!overflow || r.back->overflow);
        r.unlock();
        if (done) {
            return true;
        }
        std::this_thread::sleep_for(pollPause);
    }
    return false;
}

std::vector<std::string> drain(qs_multicast_recv& r) {
    std::vector<std::string> texts;
    while (const char* t = r.nextPacket()) {
        texts.emplace_back(t);
    }
    return texts;
}

// Swaps and reads until `n` datagrams came.
std::vector<std::string> collect(qs_multicast_recv& r, std::size_t n) {
    std::vector<std::string> got;
    for (int i = 0; i < pollRounds && got.size() < n; ++i) {
        r.swapBuffers();
        for (std::string& t : drain(r)) {
            got.push_back(std::move(t));
        }
        if (got.size() < n) {
            std::this_thread::sleep_for(pollPause);
        }
    }
    return got;
}

const char* const group = "239.192.10.1";

TEST(Receiver, StoresDatagramsAsTexts) {
    const int port = freeUdpPort();
    qs_multicast_recv r(group, port, 6000, 20);
    r.run();
    ASSERT_TRUE(r.isRunning());
    ASSERT_GE(r.sock, 0);
    LoopbackSender s;
    const std::string exact(5000, 'e');
    const std::string longer(5001, 'l');
    EXPECT_TRUE(s.send(group, port, "17 $GPGLL,4916.45,N,12311.12,W,225444,A,A*5C\r\n"));
    EXPECT_TRUE(s.send(group, port, std::string("ab\0cd", 5)));
    EXPECT_TRUE(s.send(group, port, ""));
    EXPECT_TRUE(s.send(group, port, exact));
    EXPECT_TRUE(s.send(group, port, longer)); // too long: no text
    EXPECT_TRUE(s.send(group, port, "after"));
    const std::vector<std::string> expected = {"17 $GPGLL,4916.45,N,12311.12,W,225444,A,A*5C\r\n", "ab", "",
                                               std::string(4999, 'e'), "after"};
    EXPECT_EQ(collect(r, expected.size()), expected);
    r.stopThread();
    EXPECT_FALSE(r.isRunning());
    EXPECT_EQ(r.sock, -1);
}

TEST(Receiver, TwentySlotsThenOverflow) {
    const int port = freeUdpPort();
    qs_multicast_recv r(group, port, 250, 20);
    r.run();
    LoopbackSender s;
    for (int i = 0; i < 21; ++i) {
        EXPECT_TRUE(s.send(group, port, "d" + std::to_string(i)));
    }
    ASSERT_TRUE(waitStored(r, 20, true));
    r.swapBuffers();
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back("d" + std::to_string(i));
    }
    EXPECT_EQ(drain(r), expected);
    EXPECT_TRUE(r.front->overflow);
    EXPECT_TRUE(s.send(group, port, "fresh"));
    ASSERT_TRUE(waitStored(r, 1));
    EXPECT_STREQ(r.back->slots[0], "fresh");
    r.swapBuffers();
    EXPECT_EQ(drain(r), std::vector<std::string>{"fresh"});
}

TEST(Receiver, StopKeepsStoredDatagramsAndRunAgainReceives) {
    const int port = freeUdpPort();
    qs_multicast_recv r(group, port, 250, 20);
    LoopbackSender s;
    r.run();
    EXPECT_TRUE(s.send(group, port, "one"));
    EXPECT_TRUE(s.send(group, port, "two"));
    ASSERT_TRUE(waitStored(r, 2));
    r.stopThread();
    r.stopThread(); // a second stop does nothing
    EXPECT_FALSE(r.isRunning());
    EXPECT_EQ(r.sock, -1);
    EXPECT_TRUE(s.send(group, port, "while stopped")); // nobody listens: lost
    r.run();
    EXPECT_TRUE(s.send(group, port, "three"));
    EXPECT_EQ(collect(r, 3), (std::vector<std::string>{"one", "two", "three"}));
}

// Another group on the same UDP port, joined elsewhere on this host, is not collected.
TEST(Receiver, CollectsOnlyItsOwnGroup) {
    const int port = freeUdpPort();
    qs_multicast_recv r(group, port, 250, 20);
    r.run();
    const char* const other = "239.192.10.9";
    const int member = ::socket(AF_INET, SOCK_DGRAM, 0);
    ip_mreq join{};
    join.imr_multiaddr.s_addr = inet_addr(other);
    join.imr_interface.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
    LoopbackSender s;
    EXPECT_TRUE(s.send(other, port, "other group"));
    EXPECT_TRUE(s.send(group, port, "own group"));
    EXPECT_EQ(collect(r, 1), std::vector<std::string>{"own group"});
    r.stopThread();
    ::close(member);
}

TEST(Receiver, UnusableAddressStillStopsPromptly) {
    for (const char* address : {"not an address", "", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        qs_multicast_recv r(address, freeUdpPort(), 250, 20);
        r.run();
        EXPECT_TRUE(r.isRunning());
        r.stopThread();
        EXPECT_FALSE(r.isRunning());
    }
}

// A port takes its group's datagrams and those sent straight to its UDP port on a local address, but
// not those of another group on the same UDP port that something else on this host joined.
TEST(Receiver, TakesItsGroupAndItsPortOnALocalAddress) {
    const int port = freeUdpPort();
    qs_multicast_recv r(group, port, 250, 20);
    r.run();
    const char* const other = "239.192.10.8";
    const int member = ::socket(AF_INET, SOCK_DGRAM, 0);
    ip_mreq join{};
    join.imr_multiaddr.s_addr = inet_addr(other);
    join.imr_interface.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
    struct Case {
        const char* to;
        bool taken;
    };
    const Case cases[] = {{group, true}, {"127.0.0.1", true}, {other, false}, {group, true}};
    LoopbackSender s;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const std::string text = std::string("to ") + c.to + " #" + std::to_string(expected.size());
        EXPECT_TRUE(s.send(c.to, port, text));
        if (c.taken) {
            expected.push_back(text);
        }
    }
    // The last case is taken, so a datagram that should not have been would stand before it.
    EXPECT_EQ(collect(r, expected.size()), expected);
    r.stopThread();
    ::close(member);
}

// A port whose socket cannot be bound or joined says so on standard error, once for each start,
// and still counts as running; one that is bound but not joined says what it still hears; a port
// that can hear says nothing.
TEST(PortThatCannotHear, SaysSoOncePerStartAndStillRuns) {
    TempFolder files;
    ASSERT_TRUE(files.ok());
    // Holds a UDP port without address reuse, so that no one else can bind it.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    socklen_t length = sizeof any;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&any), &length), 0);
    const std::string busy = std::to_string(ntohs(any.sin_port));
    const std::string spare = std::to_string(freeUdpPort());
    struct Case {
        std::string line; // of the port file
        std::string said; // on standard error at each start, or empty
    };
    // Bound but not joined: what is sent straight to the port (its low 16 bits) still arrives.
    const auto notJoined = [](const std::string& label, const std::string& group, const std::string& port,
                              const std::string& bound) {
        return "port " + label + " (" + group + ":" + port + ") cannot join the group " + group +
               ": Invalid argument; only datagrams sent to this machine's port " + bound + " arrive";
    };
    const std::string wrapped = std::to_string(std::stoi(spare) + 65536);
    // Port 0 (as its low 16 bits) lets the system choose a port at each start.
    const std::string chosen = "{chosen}";
    const Case cases[] = {
        {"a notanip " + spare, notJoined("a", "notanip", spare, spare)},
        {"b 10.1.2.3 " + spare, notJoined("b", "10.1.2.3", spare, spare)},
        {"e 10.1.2.3 " + wrapped, notJoined("e", "10.1.2.3", wrapped, spare)},
        {"f 10.1.2.3 0", notJoined("f", "10.1.2.3", "0", chosen)},
        {"g 10.1.2.3 65536", notJoined("g", "10.1.2.3", "65536", chosen)},
        {"c 239.192.10.6 " + busy,
         "port c (239.192.10.6:" + busy + ") cannot hear: cannot bind: Address already in use"},
        {"d 239.192.10.6 " + spare, ""},
    };
    std::string portText;
    for (const Case& c : cases) {
        portText += c.line + "\n";
    }
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadPortFile(files.write("ports.mcp", portText).c_str()));
    ASSERT_EQ(sw.portCount, std::size(cases));
    // What the ports say at a start, with the ports their sockets are now bound to.
    const auto once = [&sw, &cases, &chosen] {
        std::string lines;
        for (unsigned i = 0; i < sw.portCount; ++i) {
            std::string said = cases[i].said;
            if (const size_t at = said.find(chosen); at != std::string::npos) {
                sockaddr_in bound{};
                socklen_t size = sizeof bound;
                EXPECT_EQ(
                    ::getsockname(sw.ports[i]->receiver->sock, reinterpret_cast<sockaddr*>(&bound), &size),
                    0);
                EXPECT_NE(bound.sin_port, 0);
                said.replace(at, chosen.size(), std::to_string(ntohs(bound.sin_port)));
            }
            if (!said.empty()) {
                lines += "JKRN_packet_sniffer: " + said + "\n";
            }
        }
        return lines;
    };

    ::testing::internal::CaptureStderr();
    sw.run();
    sw.run(); // already running: not a start
    for (int edge = 0; edge < 3; ++edge) {
        sw.serviceAllPorts();
    }
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, once());
    for (unsigned i = 0; i < sw.portCount; ++i) {
        EXPECT_TRUE(sw.ports[i]->running) << i;
    }

    sw.stopAllPorts();
    ::testing::internal::CaptureStderr();
    sw.run(); // a new start says it again
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, once());
    sw.stopAllPorts();
    ::close(holder);
}

class Manager : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(files.ok());
        portA = freeUdpPort();
        portB = freeUdpPort();
        const std::string ports = "# label group port\nfirst 239.192.10.2 " + std::to_string(portA) +
                                  "\nsecond 239.192.10.3 " + std::to_string(portB) + "\n";
        nodes = files.write("nodes.nod", "# id name\n17 alpha\n5 beta\n");
        portFile = files.write("ports.mcp", ports);
    }
    // Services every port until the node with `id` took a fix, at most pollRounds times.
    bool serviceUntilUpdated(qs_krn_switcher& sw, int id) {
        for (int i = 0; i < pollRounds; ++i) {
            sw.serviceAllPorts();
            if (sw.nodeById(id)->updated) {
                return true;
            }
            std::this_thread::sleep_for(pollPause);
        }
        return false;
    }

    TempFolder files;
    LoopbackSender sender;
    int portA = 0;
    int portB = 0;
    std::string nodes;
    std::string portFile;
};

TEST_F(Manager, FilesToNodePositions) {
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadNodeFile(nodes.c_str()));
    ASSERT_TRUE(sw.loadPortFile(portFile.c_str()));
    sw.setThresholds(2.0, 4.0);
    sw.run();
    ASSERT_TRUE(sw.ports[0]->running && sw.ports[1]->running);
    EXPECT_TRUE(
        sender.send("239.192.10.2", portA, "17 " + sentenceOf("GPGLL,4916.45,N,12311.12,W,225444,A,A")));
    EXPECT_TRUE(sender.send("239.192.10.3", portB,
                            "5 " + sentenceOf("GNGLL,4552.65403,S,17030.00668,E,003956.00,A,A")));
    EXPECT_TRUE(
        sender.send("239.192.10.3", portB, "99 " + sentenceOf("GPGLL,1000.00,N,1000.00,E,000001,A,A")));
    ASSERT_TRUE(serviceUntilUpdated(sw, 17));
    ASSERT_TRUE(serviceUntilUpdated(sw, 5));
    const qs_krn_nodeHandler* n17 = sw.nodeAt(0);
    EXPECT_NEAR(n17->latitude, 49.274166666666666, 1e-12);
    EXPECT_NEAR(n17->longitude, -123.18533333333333, 1e-12);
    EXPECT_EQ(n17->utcMs, 82484000);
    const qs_krn_nodeHandler* n5 = sw.nodeAt(1);
    EXPECT_NEAR(n5->latitude, -(45 + 52.65403 / 60), 1e-12);
    EXPECT_NEAR(n5->longitude, 170 + 30.00668 / 60, 1e-12);
    EXPECT_EQ(n5->utcMs, (39 * 60 + 56) * 1000);
    EXPECT_EQ(sw.nodeAt(0)->health(), 0);
    sw.clearUpdated(0);
    EXPECT_FALSE(sw.nodeAt(0)->updated);
}

// Two port-file lines on one UDP port, a group each: both bind, and each receiver collects its own
// group's datagrams and none of the other's.
TEST(SharedPort, EachGroupToItsOwnPort) {
    TempFolder files;
    ASSERT_TRUE(files.ok());
    const int port = freeUdpPort();
    const std::string p = std::to_string(port);
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadPortFile(
        files.write("ports.mcp", "red 239.192.10.4 " + p + "\nblue 239.192.10.5 " + p + "\n").c_str()));
    ASSERT_EQ(sw.portCount, 2u);
    sw.run();
    LoopbackSender s;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(s.send("239.192.10.4", port, "red " + std::to_string(i)));
        EXPECT_TRUE(s.send("239.192.10.5", port, "blue " + std::to_string(i)));
    }
    EXPECT_EQ(collect(*sw.ports[0]->receiver, 3), (std::vector<std::string>{"red 0", "red 1", "red 2"}));
    EXPECT_EQ(collect(*sw.ports[1]->receiver, 3), (std::vector<std::string>{"blue 0", "blue 1", "blue 2"}));
    // Both groups saw everything sent above; a datagram of the other group that had reached a
    // receiver would stand in its queue before these.
    EXPECT_TRUE(s.send("239.192.10.4", port, "red end"));
    EXPECT_TRUE(s.send("239.192.10.5", port, "blue end"));
    EXPECT_EQ(collect(*sw.ports[0]->receiver, 1), std::vector<std::string>{"red end"});
    EXPECT_EQ(collect(*sw.ports[1]->receiver, 1), std::vector<std::string>{"blue end"});
}

TEST_F(Manager, PortsAreServicedInFileOrder) {
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadNodeFile(nodes.c_str()));
    ASSERT_TRUE(sw.loadPortFile(portFile.c_str()));
    sw.run();
    // Equal times are both taken, so the port serviced last decides the position.
    EXPECT_TRUE(
        sender.send("239.192.10.3", portB, "17 " + sentenceOf("GPGLL,0200.00,N,0200.00,E,120000,A,A")));
    EXPECT_TRUE(
        sender.send("239.192.10.2", portA, "17 " + sentenceOf("GPGLL,0100.00,N,0100.00,E,120000,A,A")));
    ASSERT_TRUE(waitStored(*sw.ports[0]->receiver, 1));
    ASSERT_TRUE(waitStored(*sw.ports[1]->receiver, 1));
    sw.serviceAllPorts();
    EXPECT_DOUBLE_EQ(sw.nodeById(17)->latitude, 2.0);
}

TEST_F(Manager, ReloadsStopPortsAndStoredDatagramsSurviveAStop) {
    qs_krn_switcher sw(250, 20);
    ASSERT_TRUE(sw.loadPortFile(portFile.c_str()));
    sw.run();
    sw.run(); // a running port ignores a second run
    // A first node file leaves running ports running.
    ASSERT_TRUE(sw.loadNodeFile(nodes.c_str()));
    EXPECT_TRUE(sw.ports[0]->running);
    EXPECT_TRUE(
        sender.send("239.192.10.2", portA, "17 " + sentenceOf("GPGLL,0300.00,N,0300.00,E,120000,A,A")));
    ASSERT_TRUE(waitStored(*sw.ports[0]->receiver, 1));
    sw.stopAllPorts();
    EXPECT_FALSE(sw.ports[0]->running);
    EXPECT_FALSE(sw.ports[0]->receiver->isRunning());
    sw.serviceAllPorts(); // stopped ports service nothing
    EXPECT_FALSE(sw.nodeById(17)->updated);
    sw.run();
    ASSERT_TRUE(serviceUntilUpdated(sw, 17));
    EXPECT_DOUBLE_EQ(sw.nodeById(17)->latitude, 3.0);

    // A second node file stops every port; a new port file leaves only stopped ports.
    ASSERT_TRUE(sw.loadNodeFile(nodes.c_str()));
    for (unsigned i = 0; i < sw.portCount; ++i) {
        EXPECT_FALSE(sw.ports[i]->running);
        EXPECT_FALSE(sw.ports[i]->receiver->isRunning());
    }
    sw.run();
    ASSERT_TRUE(sw.loadPortFile(portFile.c_str()));
    for (unsigned i = 0; i < sw.portCount; ++i) {
        EXPECT_FALSE(sw.ports[i]->running);
    }
    // A failed node load also stops the ports.
    sw.run();
    EXPECT_FALSE(sw.loadNodeFile(files.path("missing.nod").c_str()));
    EXPECT_FALSE(sw.ports[0]->running);
    sw.serviceAllPorts();
}

TEST_F(Manager, DestroyedWhileRunning) {
    auto sw = std::make_unique<qs_krn_switcher>(250, 20);
    ASSERT_TRUE(sw->loadNodeFile(nodes.c_str()));
    ASSERT_TRUE(sw->loadPortFile(portFile.c_str()));
    sw->run();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(
            sender.send("239.192.10.2", portA, "17 " + sentenceOf("GPGLL,0300.00,N,0300.00,E,120000,A,A")));
    }
    sw.reset(); // joins every receive thread before the records go
}

} // namespace
