#include "qs_packet_buffer.h"

#include <new>

qs_packet_buffer::qs_packet_buffer(int itemSize_, std::uint32_t capacity_)
    : itemSize(itemSize_ < 1 ? 1 : itemSize_), capacity(capacity_) {
    // A size that cannot be allocated leaves a buffer without slots: every push then overflows.
    const std::uint64_t bytes = static_cast<std::uint64_t>(itemSize) * capacity;
    if (bytes > maxStorageBytes) {
        capacity = 0;
    }
    if (capacity > 0) {
        storage.reset(new (std::nothrow) char[static_cast<std::size_t>(itemSize) * capacity]());
        slots.reset(new (std::nothrow) char*[capacity]);
        if (!storage || !slots) {
            storage.reset();
            slots.reset();
            capacity = 0;
        }
    }
    for (std::uint32_t i = 0; i < capacity; ++i) {
        slots[i] = storage.get() + static_cast<std::size_t>(i) * itemSize;
    }
}

qs_packet_buffer::~qs_packet_buffer() = default;

char* qs_packet_buffer::push(const char* text) {
    if (writeIndex >= capacity) {
        overflow = true;
        return nullptr;
    }
    // A text longer than a slot is cut to the slot (itemSize - 1 characters); the datagram's
    // checksum then decides whether what is left is still a sentence.
    char* slot = slots[writeIndex];
    int n = 0;
    while (n < itemSize - 1 && text[n] != '\0') {
        slot[n] = text[n];
        ++n;
    }
    slot[n] = '\0';
    ++writeIndex;
    return slot;
}
