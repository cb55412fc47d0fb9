// The GPS port module as a host runs it, against its sentence reader alone, on the same bytes in
// 64-byte chunks. The host's share is readerAlone's time over throughHostLinks' time.
#include "GpsSentenceReader.h"
#include "JSourceObj.h"
#include "ReceiverStream.h"

#include <hostapi/JModuleHost.h>
#include <hostapi/JModuleLibrary.h>
#include <hostapi/hostapi.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Cuts 100 receiver cycles into 64-byte strings once, so that both benchmarks feed identical
// chunks. The last string holds whatever remains.
std::vector<std::string> chunksOf64() {
    const std::string stream = receiverStream(100);
    std::vector<std::string> chunks;
    for (size_t at = 0; at < stream.size(); at += 64)
        chunks.push_back(stream.substr(at, 64));
    return chunks;
}

// The sum equals the length of the whole stream and feeds SetBytesProcessed.
int64_t bytesIn(const std::vector<std::string>& chunks) {
    int64_t n = 0;
    for (const auto& c : chunks)
        n += static_cast<int64_t>(c.size());
    return n;
}

// Pulls every announced output in the kind the module declares for it.
class Consumer : public JModuleObj {
  public:
    // One input for each of the module's five outputs that throughHostLinks links to it.
    Consumer() { inputCount = 5; }
    const char* className() const override { return "Consumer"; }
    JObject* clone() const override { return new Consumer(*this); }
    // The input index picks the kind that is pulled. Inputs 0 and 1 pull strings, 2 an integer, 3
    // a real into latitudeDecimal, and every other index a real into longitudeDecimal.
    void engine(int input, JLinkObj& link) override {
        switch (input) {
        case 0:
            link.access(JStringData(latitude));
            break;
        case 1:
            link.access(JStringData(longitude));
            break;
        case 2:
            link.access(JIntegerData(satellites));
            break;
        case 3:
            link.access(JRealData(latitudeDecimal));
            break;
        default:
            link.access(JRealData(longitudeDecimal));
            break;
        }
        // Counts every engine call; throughHostLinks reports an error when this stays zero.
        ++pulls;
    }
    JString latitude, longitude;
    int satellites = 0;
    double latitudeDecimal = 0, longitudeDecimal = 0;
    long long pulls = 0;
};

// The baseline: the same chunks go straight into one reader with no host in between, and the same
// reader serves every iteration.
void readerAlone(benchmark::State& state) {
    const std::vector<std::string> chunks = chunksOf64();
    GpsSentenceReader reader;
    NullSink sink;
    for (auto _ : state) {
        for (const auto& chunk : chunks)
            reader.receiveBytes(chunk, sink);
        benchmark::DoNotOptimize(reader.latitudeDecimal);
    }
    state.SetBytesProcessed(state.iterations() * bytesIn(chunks));
}
BENCHMARK(readerAlone);

// modhost's byte source (bytes) → JSATFIX (reads a block) → a consumer of all five outputs.
void throughHostLinks(benchmark::State& state) {
    std::vector<std::string> added;
    std::string error;
    // When the library does not load, the run is skipped with the loader's message.
    if (!JModuleLibrary::load(JSATFIX_LIBRARY, added, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<std::string> chunks = chunksOf64();
    JModuleHost host;
    JModuleObj* module = host.create("JSATFIX", error);
    // adopt takes ownership from the unique_ptr and returns a base pointer, which is cast back to
    // the concrete type so its own members can be used.
    auto* source =
        static_cast<JSourceObj*>(host.adopt(std::make_unique<JSourceObj>(std::vector<bool>{true})));
    auto* consumer = static_cast<Consumer*>(host.adopt(std::make_unique<Consumer>()));
    host.startup(*module);
    host.link(*source, 0, *module, 0);
    // Module output i goes to consumer input i, so the index the consumer switches on is the
    // module's output number.
    for (int output = 0; output < 5; ++output)
        host.link(*module, output, *consumer, output);
    for (auto _ : state) {
        for (const auto& chunk : chunks)
            source->sendBytes(0, chunk);
        benchmark::DoNotOptimize(consumer->latitudeDecimal);
    }
    // Zero pulls means no output ever reached the consumer, so the measured time would not cover
    // the whole path.
    if (consumer->pulls == 0)
        state.SkipWithError("no output reached the consumer");
    state.SetBytesProcessed(state.iterations() * bytesIn(chunks));
}
BENCHMARK(throughHostLinks);

} // namespace

BENCHMARK_MAIN();
