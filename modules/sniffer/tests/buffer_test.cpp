// Packet buffer and the receiver's double buffer, filled directly (no socket).
#include "qs_multicast_recv.h"
#include "qs_packet_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PacketBuffer, StoresCopiesInOrderAndDropsWhenFull) {
    // Slots of 8 bytes keep at most 7 characters plus the terminator, and 3 slots allow three
    // pushes before one overflows.
    qs_packet_buffer b(8, 3);
    EXPECT_EQ(b.writeIndex, 0u);
    EXPECT_EQ(b.readIndex, 0u);
    EXPECT_FALSE(b.overflow);
    std::string text = "abc";
    char* first = b.push(text.c_str());
    // Overwriting the source after the push shows that the slot holds its own copy of the text.
    text = "zzz";
    EXPECT_EQ(first, b.slots[0]);
    EXPECT_STREQ(first, "abc");
    EXPECT_STREQ(b.push("0123456789"), "0123456"); // cut to the slot
    EXPECT_STREQ(b.push(""), "");
    // Slots lie back to back in one block, so slot 1 starts itemSize (8) bytes after slot 0.
    EXPECT_EQ(b.slots[1], b.storage.get() + 8);
    EXPECT_EQ(b.writeIndex, 3u);
    EXPECT_FALSE(b.overflow);
    EXPECT_EQ(b.push("late"), nullptr);
    EXPECT_TRUE(b.overflow);
    EXPECT_EQ(b.writeIndex, 3u);
}

struct SizeCase {
    int itemSize;
    std::uint32_t capacity;
    int keptItemSize;
    std::uint32_t keptCapacity;
};

// Sizes below 1 become 1, and a total over maxStorageBytes (1 MiB × 4096 slots, or 250 ×
// 0xFFFFFFFF) leaves no slots at all.
TEST(PacketBuffer, UnusableSizesGiveSafeBuffers) {
    const std::vector<SizeCase> cases = {
        {0, 2, 1, 2},
        {-5, 2, 1, 2},
        {1, 2, 1, 2},
        {250, 0, 250, 0},
        {1 << 20, 1u << 12, 1 << 20, 0},
        {250, 0xFFFFFFFFu, 250, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.itemSize);
        qs_packet_buffer b(c.itemSize, c.capacity);
        EXPECT_EQ(b.itemSize, c.keptItemSize);
        EXPECT_EQ(b.capacity, c.keptCapacity);
        for (std::uint32_t i = 0; i < c.keptCapacity; ++i) {
            // Every case that keeps slots has item size 1, room only for the terminator, so each
            // text is cut to empty.
            EXPECT_STREQ(b.push("xyz"), "");
        }
        EXPECT_EQ(b.push("xyz"), nullptr);
        EXPECT_TRUE(b.overflow);
    }
}

// Reads front until it is empty; it never swaps, so it sees only what the last swapBuffers handed
// over.
std::vector<std::string> drain(qs_multicast_recv& r) {
    std::vector<std::string> texts;
    while (const char* t = r.nextPacket()) {
        texts.emplace_back(t);
    }
    return texts;
}

TEST(DoubleBuffer, SwapMakesTheFirstDatagramsReadable) {
    // The socket opens only in run, so sock stays invalid here.
    qs_multicast_recv r("239.1.1.1", 5000, 16, 20);
    EXPECT_EQ(r.sock, -1);
    EXPECT_FALSE(r.isRunning());
    r.stopThread(); // never ran: nothing happens
    r.stopThread();
    std::vector<std::string> sent;
    for (int i = 0; i < 21; ++i) {
        sent.push_back("packet " + std::to_string(i));
        const char* slot = r.pushPacket(sent.back().c_str());
        // Only the 21st push (i == 20) finds the 20-slot back buffer full.
        EXPECT_EQ(slot == nullptr, i == 20);
    }
    EXPECT_TRUE(r.back->overflow);
    EXPECT_EQ(r.nextPacket(), nullptr);
    qs_packet_buffer* filled = r.back.get();
    r.swapBuffers();
    EXPECT_EQ(r.front.get(), filled);
    sent.pop_back();
    EXPECT_EQ(drain(r), sent);
    EXPECT_EQ(r.nextPacket(), nullptr);
    // The thread's next buffer starts at its first slot.
    EXPECT_EQ(r.pushPacket("next"), r.back->slots[0]);
    r.swapBuffers();
    EXPECT_EQ(drain(r), std::vector<std::string>{"next"});
    r.swapBuffers();
    EXPECT_EQ(r.nextPacket(), nullptr);
    // swapBuffers resets the indices but not overflow, so the flag survives two swaps.
    EXPECT_TRUE(r.front->overflow); // the first buffer again; nothing resets it
}

// One thread stores while the host side swaps and reads: nothing is lost or reordered.
TEST(DoubleBuffer, ConcurrentStoreAndSwapLoseNothing) {
    constexpr int total = 3000;
    // Each buffer holds the whole total, and a swap empties back, so the writer cannot overflow.
    qs_multicast_recv r("239.1.1.1", 5000, 16, total);
    std::thread writer([&r] {
        for (int i = 0; i < total; ++i) {
            r.pushPacket(std::to_string(i).c_str());
        }
    });
    std::vector<std::string> got;
    for (int round = 0; round < 100000 && got.size() < static_cast<std::size_t>(total); ++round) {
        r.swapBuffers();
        for (std::string& t : drain(r)) {
            got.push_back(std::move(t));
        }
        std::this_thread::yield();
    }
    writer.join();
    // A last swap after join collects whatever the writer stored after the final read round.
    r.swapBuffers();
    for (std::string& t : drain(r)) {
        got.push_back(std::move(t));
    }
    ASSERT_EQ(got.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(got[i], std::to_string(i));
    }
    EXPECT_FALSE(r.front->overflow);
    EXPECT_FALSE(r.back->overflow);
}

} // namespace
