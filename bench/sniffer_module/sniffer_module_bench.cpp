// One rising clock edge of the node sniffer module with 128 node slots, through the host layer:
// the port service, 768 announcements and, for each, the consumer's pull of the value. Once with
// a stopped port, once with 20 datagrams waiting in a running port's receiver; the second needs a
// loopback multicast route: run it under tools/in-netns (it ends at once with an error otherwise).
#include "LoopbackMulticast.h"
#include "NodeSentence.h"
#include "TempFolder.h"
#include "hostapi/JModuleHost.h"
#include "hostapi/JModuleLibrary.h"
#include "hostapi/hostapi.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const group = "239.192.40.1";
constexpr int waiting = 20;

// Drives the sniffer's "clock" (output 0) and "on off" (output 1) inputs.
class InputDriver : public JAddObj {
  public:
    InputDriver() { outputCount = 2; }
    JObject* clone() const override { return nullptr; }
    void access(int output, JLinkObj&, const JDataType& value) override {
        if (value.type() == JIntegerData::id) {
            static_cast<const JIntegerData&>(value).value() = output == 0 ? clock_ : onOff_;
        }
    }
    void clock(int level) {
        clock_ = level;
        broadcast(0);
    }
    void switchOn() {
        onOff_ = 1;
        broadcast(1);
    }

  private:
    int clock_ = 0;
    int onOff_ = 0;
};

// Pulls every announced value into storage of its own kind, without allocating.
class Puller : public JAddObj {
  public:
    explicit Puller(std::vector<int> types)
        : types_(std::move(types)), ints_(types_.size()), reals_(types_.size()) {
        inputCount = static_cast<int>(types_.size());
    }
    JObject* clone() const override { return nullptr; }
    int inputType(int index) override { return types_[static_cast<size_t>(index)]; }
    void engine(int input, JLinkObj& link) override {
        const auto i = static_cast<size_t>(input);
        if (types_[i] == JRealData::id) {
            link.access(JRealData(reals_[i]));
        } else {
            link.access(JIntegerData(ints_[i]));
        }
        ++pulls;
    }
    int intAt(int input) const { return ints_[static_cast<size_t>(input)]; }
    long pulls = 0;

  private:
    std::vector<int> types_;
    std::vector<int> ints_;
    std::vector<double> reals_;
};

// A sniffer with 128 nodes (ids 1 to 128) and one port, every output linked to a puller.
struct EdgeSetup {
    JModuleHost host;
    JModuleObj* sniffer = nullptr;
    InputDriver* driver = nullptr;
    Puller* puller = nullptr;
    std::string error;

    explicit EdgeSetup(int udpPort) {
        std::vector<std::string> added;
        if (!JModuleLibrary::load(SNIFFER_LIBRARY, added, error)) {
            return;
        }
        const TempFolder files;
        std::string nodes;
        for (int id = 1; id <= 128; ++id) {
            nodes += std::to_string(id) + " node" + std::to_string(id) + "\n";
        }
        const std::string nodeFile = files.write("n.nod", nodes);
        const std::string portFile =
            files.write("p.mcp", std::string("yard ") + group + " " + std::to_string(udpPort) + "\n");
        sniffer = host.create("JKRN_packet_sniffer", error);
        if (!sniffer) {
            return;
        }
        host.startup(*sniffer);
        JArray properties = sniffer->getProperties();
        for (int i = 0; i < properties.size(); ++i) {
            if (auto* file = dynamic_cast<JFileProperty*>(properties.elementAt(i))) {
                file->value = JString(file->getName() == "node file name" ? nodeFile : portFile);
                sniffer->updateProperty(*file);
            }
        }
        if (sniffer->outputCount != 768) {
            error = "node file did not load";
            sniffer = nullptr;
            return;
        }
        driver = static_cast<InputDriver*>(host.adopt(std::make_unique<InputDriver>()));
        std::vector<int> types;
        for (int o = 0; o < sniffer->outputCount; ++o) {
            types.push_back(sniffer->outputType(o));
        }
        puller = static_cast<Puller*>(host.adopt(std::make_unique<Puller>(types)));
        host.link(*driver, 0, *sniffer, 0);
        host.link(*driver, 1, *sniffer, 1);
        for (int o = 0; o < sniffer->outputCount; ++o) {
            host.link(*sniffer, o, *puller, o);
        }
    }
};

void BM_ClockEdge128Slots(benchmark::State& state) {
    EdgeSetup setup(47200);
    if (!setup.sniffer) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    for (auto _ : state) {
        setup.driver->clock(0);
        setup.driver->clock(1);
    }
    state.SetItemsProcessed(setup.puller->pulls);
    state.counters["pulls_per_edge"] =
        static_cast<double>(setup.puller->pulls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ClockEdge128Slots);

// A socket of its own on the sniffer's group and port: once it holds a datagram, so does the
// sniffer's socket.
class Witness {
  public:
    explicit Witness(int port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int reuse = 1;
        const int allGroups = 0;
        const timeval limit{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &allGroups, sizeof allGroups);
        ip_mreq join{};
        join.imr_multiaddr.s_addr = inet_addr(group);
        ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join);
    }
    ~Witness() { ::close(fd_); }
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;
    bool receive() const {
        char buffer[512];
        return ::recv(fd_, buffer, sizeof buffer, 0) >= 0;
    }

  private:
    int fd_ = -1;
};

// Each edge finds 20 datagrams, one for each of the nodes 1 to 20, stored by the receive thread.
void BM_ClockEdge128Slots20Waiting(benchmark::State& state) {
    const int port = freeUdpPort();
    // Without the route every edge would wait a second for datagrams that never come.
    if (!loopbackMulticast(group, port)) {
        state.SkipWithError("no multicast route through loopback here; run under tools/in-netns");
        return;
    }
    EdgeSetup setup(port);
    if (!setup.sniffer) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    const Witness witness(port);
    const LoopbackSender out;
    setup.driver->switchOn();
    long applied = 0;
    int second = 0;
    auto countApplied = [&] {
        for (int k = 0; k < waiting; ++k) {
            applied += setup.puller->intAt(k * 6 + 3) == second * 1000 ? 1 : 0;
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        ++second;
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", second / 3600 % 24, second / 60 % 60, second % 60);
        for (int k = 1; k <= waiting; ++k) {
            (void)out.send(group, port,
                           nodeDatagram(k, std::string("GPGLL,4916.45,N,12311.12,W,") + time + ",A,A"));
        }
        for (int k = 0; k < waiting && witness.receive(); ++k) {
        }
        // Time for the receive thread to store what its socket holds (applied_per_edge shows
        // whether it was enough), spent awake so that the edge does not start on a cold core.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
        state.ResumeTiming();
        setup.driver->clock(0);
        setup.driver->clock(1);
        state.PauseTiming();
        countApplied();
        state.ResumeTiming();
    }
    state.counters["applied_per_edge"] =
        static_cast<double>(applied) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ClockEdge128Slots20Waiting)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
