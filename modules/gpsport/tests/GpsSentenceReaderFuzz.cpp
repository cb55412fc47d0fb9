// Feeds arbitrary bytes to the reader in chunks whose sizes come from the first two bytes, with
// the echo switched by them too, and a copy of the reader taking over half way.
#include "GpsSentenceReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

class CheckingSink : public GpsSentenceSink {
  public:
    explicit CheckingSink(const GpsSentenceReader*& r) : reader(r) {}
    void broadcast(int output) override {
        if (output < 0 || output > 4 || reader->latitudeText.size() > 53 || reader->longitudeText.size() > 53)
            std::abort();
    }
    void debug(std::string_view line) override {
        if (line.size() > 199 || line.find_first_of("\r\n") != std::string_view::npos)
            std::abort();
    }
    const GpsSentenceReader*& reader;
};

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
    CheckingSink sink(current);

    size_t position = 0;
    while (position < stream.size()) {
        state = state * 1103515245u + 12345u;
        size_t length = (state >> 16) % ((state & 0x8000) != 0 ? 4 : 300);
        length = std::min(length, stream.size() - position);
        GpsSentenceReader& reader = current == &first ? first : second;
        reader.receiveBytes(stream.substr(position, length), sink);
        if (reader.lineLength < 0 || reader.lineLength > 200)
            std::abort();
        position += length;
        if (current == &first && position * 2 >= stream.size()) {
            second = first;
            current = &second;
        }
    }
    return 0;
}
