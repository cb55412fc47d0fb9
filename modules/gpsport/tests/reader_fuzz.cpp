// Feeds arbitrary bytes to the reader in chunks whose sizes come from the first two bytes, with
// the echo switched by them too, and a copy of the reader taking over half way. The same bytes in
// one chunk must give the same announcements, echoes and final values.
#include "GpsSentenceReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

class RecordingSink : public GpsSentenceSink {
  public:
    explicit RecordingSink(const GpsSentenceReader*& r) : reader(r) {}
    void broadcast(GpsOutput output) override {
        if (output < 0 || output >= gpsOutputCount || reader->latitudeText.size() > 53 ||
            reader->longitudeText.size() > 53)
            std::abort();
        log += static_cast<char>('0' + output);
    }
    void debug(std::string_view line) override {
        if (line.size() > 199 || line.find_first_of("\r\n") != std::string_view::npos)
            std::abort();
        log += "d:";
        log += line;
        log += '\n';
    }
    const GpsSentenceReader*& reader;
    std::string log;
};

bool sameValues(const GpsSentenceReader& a, const GpsSentenceReader& b) {
    // Bit patterns, so that a NaN from a nonsense field compares equal to itself.
    return a.latitudeText == b.latitudeText && a.longitudeText == b.longitudeText &&
           a.satellitesInView == b.satellitesInView &&
           std::memcmp(&a.latitudeDecimal, &b.latitudeDecimal, sizeof(double)) == 0 &&
           std::memcmp(&a.longitudeDecimal, &b.longitudeDecimal, sizeof(double)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    uint32_t state = static_cast<uint32_t>(data[0]) << 8 | data[1];
    std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    GpsSentenceReader first;
    first.debugEnabled = state & 1;
    GpsSentenceReader second;
    const GpsSentenceReader* current = &first;
    RecordingSink sink(current);

    size_t position = 0;
    while (position < stream.size()) {
        state = state * 1103515245u + 12345u;
        size_t length = (state >> 16) % ((state & 0x8000) != 0 ? 4 : 300);
        length = std::min(length, stream.size() - position);
        GpsSentenceReader& reader = current == &first ? first : second;
        reader.receiveBytes(stream.substr(position, length), sink);
        if (reader.lineLength < 0 || reader.lineLength > 199)
            std::abort();
        position += length;
        if (current == &first && position * 2 >= stream.size()) {
            second = first;
            current = &second;
        }
    }

    GpsSentenceReader whole;
    whole.debugEnabled = first.debugEnabled;
    const GpsSentenceReader* wholeReader = &whole;
    RecordingSink wholeSink(wholeReader);
    whole.receiveBytes(stream, wholeSink);
    if (wholeSink.log != sink.log || !sameValues(whole, *current) || whole.lineLength != current->lineLength)
        std::abort();
    return 0;
}
