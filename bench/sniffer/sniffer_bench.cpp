// Node sniffer: service cost per datagram (store, swap, extract, check, parse, update) and receive
// throughput of one receiver over loopback multicast, each with the heap allocations per datagram.
// The throughput benchmark needs a loopback multicast route: run it under tools/in-netns.
#include "LoopbackMulticast.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_krn_switcher.h"
#include "qs_multicast_recv.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <new>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Counts every heap allocation of the process.
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
// GCC pairs the inlined malloc/free of these replacements with new/delete and warns in error.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Node and port files in a private temporary folder.
class BenchFiles {
  public:
    BenchFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sniffer-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            dir_ = pattern;
        }
    }
    ~BenchFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(dir_ + "/" + name) << content;
        return dir_ + "/" + name;
    }

  private:
    std::string dir_;
};

const char* const datagrams[] = {
    "1 $GNGLL,4404.14066,N,12118.85481,W,171925.00,A,A*66",
    "2 $GNGLL,4552.65403,S,17030.00668,E,003956.00,A,A*6C",
    "3 $GPGLL,5012.790800,N,00806.879600,W,130711,A,D*5B",
    "4 $GPGLL,2638.1726,N,08011.3892,W,030129.000,A,A*47",
    "5 $GPGLL,5355.17581,N,02730.04649,E,085032.00,A,A*60",
};
constexpr int batch = 20;

void BM_ServicePerDatagram(benchmark::State& state) {
    BenchFiles files;
    qs_krn_switcher sw(250, batch);
    sw.loadNodeFile(files.write("n.nod", "1\n2\n3\n4\n5\n").c_str());
    sw.loadPortFile(files.write("p.mcp", "p 239.192.0.1 5000\n").c_str());
    qs_krn_portHandler& port = *sw.ports[0];
    // Serviced like a running port; the datagrams are stored here as the receive thread would.
    port.running = true;
    const long before = allocations.load();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            port.receiver->pushPacket(datagrams[i % 5]);
        }
        port.service();
        benchmark::DoNotOptimize(sw.nodeAt(0)->latitude);
    }
    const long datagramCount = static_cast<long>(state.iterations()) * batch;
    state.SetItemsProcessed(datagramCount);
    state.counters["allocs_per_datagram"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(datagramCount);
    port.running = false;
    if (sw.nodeAt(4)->utcMs != (8 * 3600 + 50 * 60 + 32) * 1000) {
        state.SkipWithError("datagrams were not applied");
    }
}
BENCHMARK(BM_ServicePerDatagram);

const char* const group = "239.192.77.1";

// True when a datagram to the group would leave through loopback (as inside tools/in-netns);
// decided from the route alone, without sending anything.
bool loopbackMulticast(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = inet_addr(group);
    bool viaLoopback = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        viaLoopback = local.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    }
    ::close(fd);
    return viaLoopback;
}

void BM_ReceiveThroughput(benchmark::State& state) {
    const int port = freeUdpPort();
    if (!loopbackMulticast(port)) {
        state.SkipWithError("no multicast route through loopback here; run under tools/in-netns");
        return;
    }
    qs_multicast_recv receiver(group, port, 250, batch);
    receiver.run();
    const LoopbackSender out;

    long stored = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        // One buffer's worth, sent and then waited for (bounded) before the swap.
        for (int i = 0; i < batch; ++i) {
            const char* d = datagrams[i % 5];
            (void)out.send(group, port, d); // a lost datagram shows as fewer stored
        }
        std::uint32_t got = 0;
        for (int spin = 0; spin < 200000; ++spin) {
            receiver.lock();
            got = receiver.back->writeIndex;
            receiver.unlock();
            if (got >= batch) {
                break;
            }
            std::this_thread::yield();
        }
        receiver.swapBuffers();
        stored += got;
    }
    const long after = allocations.load();
    receiver.stopThread();
    state.SetItemsProcessed(stored);
    state.counters["datagrams_per_second"] =
        benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
    state.counters["allocs_per_datagram"] =
        stored ? static_cast<double>(after - before) / static_cast<double>(stored) : 0.0;
}
BENCHMARK(BM_ReceiveThroughput)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
