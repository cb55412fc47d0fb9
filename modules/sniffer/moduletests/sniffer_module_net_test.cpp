// The node sniffer module with its receivers running: real multicast datagrams on loopback inside
// a private network namespace, driven and read through the host layer.
#include "LoopbackMulticast.h"
#include "NodeSentence.h"
#include "SnifferHarness.h"

#include <chrono>
#include <thread>

namespace {

const char* const group = "239.192.20.1";

// Slot 0 is node 17, slot 1 node 42; one port.
struct NetRig : SnifferRig {
    // savedBeforeStart: saved content read into the module before it starts.
    explicit NetRig(const std::string& nodeText = "17 first\n42 second\n",
                    const std::string& savedBeforeStart = "") {
        port = freeUdpPort();
        nodes = dir.write("n.nod", nodeText);
        ports = dir.write("p.mcp", std::string("yard ") + group + " " + std::to_string(port) + "\n");
        if (!savedBeforeStart.empty()) {
            JDictionary content;
            EXPECT_TRUE(content.fromJson(savedBeforeStart));
            sniffer->readContent(content);
        }
        start();
        EXPECT_EQ(setFile("node file name", nodes), 1);
        EXPECT_EQ(setFile("port file name", ports), 1);
        record();
    }

    void send(int id, const std::string& body) {
        EXPECT_TRUE(sender.send(group, port, nodeDatagram(id, body)));
    }

    // Clocks until the utc output of the slot reads utcMs; false after about three seconds.
    bool edgesUntilUtc(int slot, int utcMs) {
        return edgesUntil([&] { return recorder->integer(6 * slot + 3) == utcMs; });
    }
    template <class Done> bool edgesUntil(Done done) {
        for (int i = 0; i < 300; ++i) {
            driver->clock(0);
            driver->clock(1);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int pullHealth(int slot) {
        JLinkObj link(*sniffer, 6 * slot + 4, *recorder, 6 * slot + 4);
        JIntegerData health;
        health.value() = -1;
        sniffer->access(6 * slot + 4, link, health);
        return health.value();
    }

    TempFolder dir;
    LoopbackSender sender;
    int port = 0;
    std::string nodes;
    std::string ports;
};

const std::string fix225444 = "GPGLL,4916.45,N,12311.12,W,225444,A,A";

} // namespace

TEST(SnifferModuleNet, ReceivedFixReachesTheOutputsAndThresholdsReachTheNodes) {
    NetRig rig;
    rig.driver->onOff(1);
    rig.driver->onOff(1); // the running port ignores the second start
    rig.send(17, fix225444);
    ASSERT_TRUE(rig.edgesUntilUtc(0, 82484000));
    OutputRecorder& out = *rig.recorder;
    EXPECT_EQ(out.integer(0), 17);
    EXPECT_NEAR(out.real(1), 49.274166666, 1e-6);
    EXPECT_NEAR(out.real(2), -123.185333333, 1e-6);
    EXPECT_EQ(out.integer(4), 0);
    EXPECT_GE(out.real(5), 0.0);
    EXPECT_LT(out.real(5), 60.0);
    // Node 42 was not heard.
    EXPECT_EQ(out.integer(6), 42);
    EXPECT_EQ(out.integer(9), 0);
    EXPECT_EQ(out.integer(10), 2);

    // Threshold edits go to every node at once: a fresh fix is medium from 0 s, bad from 0 s.
    ASSERT_EQ(rig.set<JRealProperty>("medium threshold", 0.0), 1);
    EXPECT_EQ(rig.pullHealth(0), 1);
    ASSERT_EQ(rig.set<JRealProperty>("bad threshold", 0.0), 1);
    EXPECT_EQ(rig.pullHealth(0), 2);
    ASSERT_EQ(rig.set<JRealProperty>("medium threshold", 3600.0), 1);
    ASSERT_EQ(rig.set<JRealProperty>("bad threshold", 7200.0), 1);
    EXPECT_EQ(rig.pullHealth(0), 0);
    EXPECT_EQ(rig.pullHealth(1), 2);
}

TEST(SnifferModuleNet, OnOffZeroStopsTheReceiversAndNonZeroStartsThemAgain) {
    NetRig rig;
    rig.driver->onOff(7);
    rig.send(17, "GPGLL,0100.00,N,0100.00,E,100000,A,A");
    ASSERT_TRUE(rig.edgesUntilUtc(0, 36000000));
    rig.driver->onOff(0);
    rig.send(17, "GPGLL,0200.00,N,0200.00,E,110000,A,A"); // nobody listens
    rig.driver->onOff(1);
    rig.send(42, "GPGLL,0300.00,N,0300.00,E,120000,A,A");
    ASSERT_TRUE(rig.edgesUntilUtc(1, 43200000));
    EXPECT_EQ(rig.recorder->integer(3), 36000000);
    EXPECT_NEAR(rig.recorder->real(1), 1.0, 1e-9);
}

TEST(SnifferModuleNet, ReloadingTheNodeFileStopsTheReceivers) {
    NetRig rig;
    rig.driver->onOff(1);
    rig.send(17, "GPGLL,0100.00,N,0100.00,E,100000,A,A");
    ASSERT_TRUE(rig.edgesUntilUtc(0, 36000000));
    // The same file again: fresh nodes, and no receiver runs until "on off" says so.
    ASSERT_EQ(rig.setFile("node file name", rig.nodes), 1);
    rig.send(42, "GPGLL,0200.00,N,0200.00,E,110000,A,A");
    rig.driver->clock(0);
    rig.driver->clock(1);
    EXPECT_EQ(rig.recorder->integer(3), 0);
    EXPECT_EQ(rig.recorder->integer(4), 2);
    rig.driver->onOff(1);
    rig.send(17, "GPGLL,0300.00,N,0300.00,E,120000,A,A");
    ASSERT_TRUE(rig.edgesUntilUtc(0, 43200000));
    EXPECT_EQ(rig.recorder->integer(9), 0); // the datagram sent while stopped never came
}

TEST(SnifferModuleNet, ASecondStartupLeavesNoReceiverOfTheFirstBehind) {
    NetRig rig;
    rig.driver->onOff(1);
    rig.sniffer->startup(); // new manager from the stored names, receivers stopped
    ASSERT_EQ(rig.sniffer->outputCount, 12);
    rig.send(42, "GPGLL,0200.00,N,0200.00,E,110000,A,A");
    rig.driver->onOff(1);
    rig.send(17, "GPGLL,0300.00,N,0300.00,E,120000,A,A");
    ASSERT_TRUE(rig.edgesUntilUtc(0, 43200000));
    EXPECT_EQ(rig.recorder->integer(9), 0);
    rig.sniffer->close();
}

TEST(SnifferModuleNet, PacketSizeSettingsTakeEffectAtStartup) {
    struct Case {
        int maxPacketSize;
        bool longDatagramTaken;
    };
    // A slot of 30 bytes keeps 29 characters: the full fix (46 with its line end) does not fit,
    // the short one (25) does. Sizes outside the limits start the ports with 250 bytes.
    const Case cases[] = {{30, false}, {300, true}, {5, true}, {0, true}};
    for (const Case& c : cases) {
        NetRig rig("17 long\n1 short\n", "{\"MAX packet size\": " + std::to_string(c.maxPacketSize) +
                                             ", \"packet buffer size\": 10, \"medium threshold\": 2.0, "
                                             "\"bad threshold\": 4.0}");
        rig.driver->onOff(1);
        rig.send(17, fix225444);
        rig.send(1, ",1,N,1,E,00000,A,");
        ASSERT_TRUE(rig.edgesUntil([&] { return rig.recorder->real(7) != 0.0; })) << c.maxPacketSize;
        EXPECT_EQ(rig.recorder->integer(3), c.longDatagramTaken ? 82484000 : 0) << c.maxPacketSize;
        EXPECT_EQ(rig.recorder->integer(4), c.longDatagramTaken ? 0 : 2) << c.maxPacketSize;
    }
}
