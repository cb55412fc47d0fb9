// What the GPS port benchmarks feed: the bytes of a typical receiver, and a sink that keeps the
// reader's announcements from being optimised away.
#pragma once

#include "GpsSentenceReader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

class NullSink : public GpsSentenceSink {
  public:
    void broadcast(GpsOutput output) override { benchmark::DoNotOptimize(output); }
    void debug(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

constexpr int sentencesPerCycle = 6;

// `cycles` seconds of a typical receiver: each a fix, its GLL, a full set of GSV and an RMC.
inline std::string receiverStream(int cycles) {
    static const char* const cycle[sentencesPerCycle] = {
        "$GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,*53\r\n",
        "$GPGLL,4527.458,S,16709.165,E,225307,A*24\r\n",
        "$GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00*70\r\n",
        "$GPGSV,3,2,11,13,28,311,45,14,17,184,00,20,40,048,44,22,33,113,44*74\r\n",
        "$GPGSV,3,3,11,25,16,322,00,28,39,263,45,31,02,222,00*4B\r\n",
        "$GPRMC,225308,A,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E*6D\r\n",
    };
    std::string stream;
    for (int i = 0; i < cycles; ++i)
        for (const char* sentence : cycle)
            stream += sentence;
    return stream;
}
