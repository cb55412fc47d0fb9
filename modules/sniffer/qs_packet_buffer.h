#pragma once

#include <cstdint>
#include <memory>

// A fixed set of equal text slots, filled and read in order. Allocated once; storing a datagram
// copies it into the next free slot.
class qs_packet_buffer {
  public:
    qs_packet_buffer(int itemSize, std::uint32_t capacity);
    ~qs_packet_buffer();
    qs_packet_buffer(const qs_packet_buffer&) = delete;
    qs_packet_buffer& operator=(const qs_packet_buffer&) = delete;

    char* push(const char* text);

    int itemSize;
    std::uint32_t capacity;
    std::uint32_t writeIndex = 0;
    std::uint32_t readIndex = 0;
    std::unique_ptr<char[]> storage;
    std::unique_ptr<char*[]> slots;
    bool overflow = false;

    // Buffers larger than this get no slots at all rather than exhausting memory.
    static constexpr std::uint64_t maxStorageBytes = 256ULL * 1024 * 1024;
};
