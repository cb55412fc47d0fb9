// Node sniffer: service cost per datagram (store, swap, extract, check, parse, update), and the rate
// at which one receiver stores a steady stream over loopback multicast beside a bare recv loop on
// the same stream; with the heap allocations per datagram. The stream benchmarks need a loopback
// multicast route: run them under tools/in-netns.
#include "LoopbackMulticast.h"
#include "TempFolder.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_krn_switcher.h"
#include "qs_multicast_recv.h"
#include "qs_socket_layer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <new>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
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

const char* const datagrams[] = {
    "1 $GNGLL,4404.14066,N,12118.85481,W,171925.00,A,A*66",
    "2 $GNGLL,4552.65403,S,17030.00668,E,003956.00,A,A*6C",
    "3 $GPGLL,5012.790800,N,00806.879600,W,130711,A,D*5B",
    "4 $GPGLL,2638.1726,N,08011.3892,W,030129.000,A,A*47",
    "5 $GPGLL,5355.17581,N,02730.04649,E,085032.00,A,A*60",
};
constexpr int batch = 20;

void BM_ServicePerDatagram(benchmark::State& state) {
    TempFolder files;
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
    // Read before the counters line below, which allocates itself.
    const long allocated = allocations.load() - before;
    const long datagramCount = static_cast<long>(state.iterations()) * batch;
    state.SetItemsProcessed(datagramCount);
    state.counters["allocs_per_datagram"] =
        static_cast<double>(allocated) / static_cast<double>(datagramCount);
    port.running = false;
    if (sw.nodeAt(4)->utcMs != (8 * 3600 + 50 * 60 + 32) * 1000) {
        state.SkipWithError("datagrams were not applied");
    }
}
BENCHMARK(BM_ServicePerDatagram);

const char* const group = "239.192.77.1";

// Sends node datagrams to the group as fast as it can, on a thread of its own, until destroyed.
class SteadyStream {
  public:
    explicit SteadyStream(int port)
        : thread_([this, port] {
              const LoopbackSender out;
              for (long i = 0; !stop_.load(std::memory_order_relaxed); ++i) {
                  (void)out.send(group, port, datagrams[i % 5]); // a full queue drops; that is the point
              }
          }) {}
    ~SteadyStream() {
        stop_.store(true);
        thread_.join();
    }
    SteadyStream(const SteadyStream&) = delete;
    SteadyStream& operator=(const SteadyStream&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Slots enough for what arrives between two swaps a millisecond apart.
constexpr int streamSlots = 20000;
constexpr std::chrono::milliseconds swapPause{1};

// What the receive thread stores under a steady stream: every millisecond the buffers are swapped
// and the datagrams stored since the last swap counted.
void BM_StoredRateSteadyStream(benchmark::State& state) {
    const int port = freeUdpPort();
    if (!loopbackMulticast(group, port)) {
        state.SkipWithError("no multicast route through loopback here; run under tools/in-netns");
        return;
    }
    qs_multicast_recv receiver(group, port, 250, streamSlots);
    receiver.run();
    long stored = 0;
    bool overflow = false;
    long allocated = 0;
    {
        const SteadyStream stream(port);
        receiver.swapBuffers(); // from here on
        const long before = allocations.load();
        for (auto _ : state) {
            std::this_thread::sleep_for(swapPause);
            receiver.swapBuffers();
            stored += receiver.front->writeIndex;
            overflow = overflow || receiver.front->overflow;
        }
        allocated = allocations.load() - before;
    }
    receiver.stopThread();
    if (overflow) {
        state.SkipWithError("more datagrams than slots between two swaps");
    }
    state.SetItemsProcessed(stored);
    state.counters["datagrams_per_second"] =
        benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
    state.counters["allocs_per_datagram"] =
        stored ? static_cast<double>(allocated) / static_cast<double>(stored) : 0.0;
}
BENCHMARK(BM_StoredRateSteadyStream)->UseRealTime()->MinTime(0.5);

// The same stream into a bare socket joined to the group, read by a plain recv loop: what the
// receiver's rate is measured against.
void BM_BareRecvSteadyStream(benchmark::State& state) {
    const int port = freeUdpPort();
    if (!loopbackMulticast(group, port)) {
        state.SkipWithError("no multicast route through loopback here; run under tools/in-netns");
        return;
    }
    const int fd = qs_socket_layer::openMulticastLeaf(group, port);
    const timeval limit{1, 0}; // a sender that stopped ends the loop instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    long received = 0;
    {
        const SteadyStream stream(port);
        char buffer[qs_multicast_recv::receiveBufferSize];
        for (auto _ : state) {
            if (::recv(fd, buffer, sizeof buffer, 0) >= 0) {
                ++received;
            }
        }
    }
    qs_socket_layer::closeSocket(fd);
    state.SetItemsProcessed(received);
    state.counters["datagrams_per_second"] =
        benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareRecvSteadyStream)->UseRealTime()->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
