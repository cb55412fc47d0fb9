// Sentences per second through the line assembler and sentence reader, fed in 64-byte chunks.
#include "GpsSentenceReader.h"
#include "ReceiverStream.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

// The stream is built once, outside the timed loop, and the same reader takes the whole of it on
// every iteration, 64 bytes per call.
void sentencesIn64ByteChunks(benchmark::State& state) {
    constexpr int cycles = 100;
    const std::string stream = receiverStream(cycles);
    GpsSentenceReader reader;
    NullSink sink;
    for (auto _ : state) {
        // substr clamps at the end, so the last slice holds whatever remains after the last full
        // 64 bytes.
        for (size_t at = 0; at < stream.size(); at += 64)
            reader.receiveBytes(std::string_view(stream).substr(at, 64), sink);
        benchmark::DoNotOptimize(reader.latitudeDecimal);
    }
    // 100 cycles of 6 sentences each, so 10 iterations count as 6000 sentences.
    state.SetItemsProcessed(state.iterations() * cycles * sentencesPerCycle);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(sentencesIn64ByteChunks);

} // namespace

BENCHMARK_MAIN();
