// Sentences per second through the line assembler and sentence reader, fed in 64-byte chunks.
#include "GpsSentenceReader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

class NullSink : public GpsSentenceSink {
  public:
    void broadcast(GpsOutput output) override { benchmark::DoNotOptimize(output); }
    void debug(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

// One second of a typical receiver: a fix, its GLL, a full set of GSV and an RMC.
const char* const cycle[] = {
    "$GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,*53\r\n",
    "$GPGLL,4527.458,S,16709.165,E,225307,A*24\r\n",
    "$GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00*70\r\n",
    "$GPGSV,3,2,11,13,28,311,45,14,17,184,00,20,40,048,44,22,33,113,44*74\r\n",
    "$GPGSV,3,3,11,25,16,322,00,28,39,263,45,31,02,222,00*4B\r\n",
    "$GPRMC,225308,A,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E*6D\r\n",
};
constexpr int sentencesPerCycle = 6;

void sentencesIn64ByteChunks(benchmark::State& state) {
    std::string stream;
    constexpr int cycles = 100;
    for (int i = 0; i < cycles; ++i)
        for (const char* sentence : cycle)
            stream += sentence;
    GpsSentenceReader reader;
    NullSink sink;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += 64)
            reader.receiveBytes(std::string_view(stream).substr(at, 64), sink);
        benchmark::DoNotOptimize(reader.latitudeDecimal);
    }
    state.SetItemsProcessed(state.iterations() * cycles * sentencesPerCycle);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(sentencesIn64ByteChunks);

} // namespace

BENCHMARK_MAIN();
