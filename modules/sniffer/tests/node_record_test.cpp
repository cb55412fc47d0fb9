// Node record: which fixes are taken, and health and idle time by a clock the test sets.
#include "qs_krn_nodeHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

// The time fakeClock returns; SetUp resets it and each test moves it before any call that reads
// the clock.
qs_wallTime fakeNow;
qs_wallTime fakeClock() {
    return fakeNow;
}

// SetUp hands fakeClock to the record class and TearDown hands it nullptr, so tests without this
// fixture, such as NodeRecordClock, do not see fakeNow.
class NodeRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        fakeNow = {1'700'000'000, 0};
        qs_krn_nodeHandler::setClockForTests(&fakeClock);
    }
    void TearDown() override { qs_krn_nodeHandler::setClockForTests(nullptr); }
};

// A fresh record has no fix, so idle time is the whole fake time since the epoch. Here
// {1'700'000'000, 250} gives 1'700'000'000.25. Health stays bad (2) even when that age, 1000 ms at
// {1, 0}, is below mediumMs. health() also stores its level in lastHealth.
TEST_F(NodeRecord, FreshRecordIsBadAndIdleSinceTheEpoch) {
    qs_krn_nodeHandler node("alpha", 7);
    EXPECT_EQ(node.name, "alpha");
    EXPECT_EQ(node.id, 7);
    node.mediumMs = 2000;
    node.badMs = 4000;
    fakeNow = {1'700'000'000, 250};
    EXPECT_EQ(node.health(), 2);
    EXPECT_EQ(node.lastHealth, 2);
    EXPECT_DOUBLE_EQ(node.idleTime(), 1'700'000'000.25);
    EXPECT_FALSE(node.updated);
    EXPECT_EQ(node.utcMs, 0);
    fakeNow = {1, 0}; // a clock near 1970: never heard is still bad
    EXPECT_EQ(node.health(), 2);
}

// Each step offers a fix one second after the previous one and says whether it is taken.
struct Offer {
    int utcMs;
    bool taken;
};
struct FixCase {
    const char* what;
    std::vector<Offer> offers;
};

// Each case uses a fresh node. A taken fix moves utcMs, lastUtcMs, latitude, longitude and
// lastFix, and a dropped one leaves them all alone. A time more than twelve hours before the last
// counts as the next day: 50'000'000 − 6'800'000 = 43'200'000 is exactly twelve hours and is
// dropped, while 6'799'999 is one millisecond further back and is taken.
TEST_F(NodeRecord, FixesAreTakenByTimeOfDay) {
    const std::vector<FixCase> cases = {
        {"first fix at midnight", {{0, true}}},
        {"equal time taken again", {{5000, true}, {5000, true}}},
        {"earlier time dropped", {{5000, true}, {4999, false}, {5001, true}}},
        {"next day after midnight", {{86'399'000, true}, {500, true}, {400, false}, {1500, true}}},
        {"exactly twelve hours earlier is dropped", {{50'000'000, true}, {6'800'000, false}}},
        {"more than twelve hours earlier is the next day", {{50'000'000, true}, {6'799'999, true}}},
        {"negative time after a first fix", {{1000, true}, {-3'600'000, false}}},
    };
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.what);
        qs_krn_nodeHandler node("", 1);
        int expectedUtc = 0;
        double expectedLat = 0.0;
        qs_wallTime expectedFix{};
        for (std::size_t i = 0; i < c.offers.size(); ++i) {
            // A distinct second for each offer lets lastFix show which offer was taken last.
            fakeNow.seconds += 1;
            // Cleared before each offer, so the check below sees only this offer's effect.
            node.updated = false;
            // Offer i uses latitude 10 + i and its negative as longitude, so a value from a
            // dropped offer would show.
            const double lat = 10.0 + static_cast<double>(i);
            node.updateFix(lat, -lat, c.offers[i].utcMs);
            if (c.offers[i].taken) {
                expectedUtc = c.offers[i].utcMs;
                expectedLat = lat;
                expectedFix = fakeNow;
            }
            EXPECT_EQ(node.updated, c.offers[i].taken) << "offer " << i;
            EXPECT_EQ(node.utcMs, expectedUtc);
            EXPECT_EQ(node.lastUtcMs, expectedUtc);
            EXPECT_EQ(node.latitude, expectedLat);
            EXPECT_EQ(node.longitude, -expectedLat);
            EXPECT_EQ(node.lastFix.seconds, expectedFix.seconds);
            EXPECT_EQ(node.lastFix.millis, expectedFix.millis);
        }
    }
}

struct HealthCase {
    const char* what;
    int mediumMs;
    int badMs;
    qs_wallTime fix;
    qs_wallTime now;
    int level;
};

// Age is counted in whole milliseconds across both fields. Below mediumMs it is good (0), from
// mediumMs up to just below badMs it is medium (1), and from badMs on it is bad (2). For example,
// fix {S, 900} and now {S + 4, 400} give 3500 ms, which is medium. A negative age, from a clock
// set back, counts as good. 2'149'000 s is above the 32-bit int range in milliseconds and must
// still read as bad.
TEST_F(NodeRecord, HealthByExactAge) {
    const long S = 1'700'000'000;
    const std::vector<HealthCase> cases = {
        {"age 1999", 2000, 4000, {S, 0}, {S + 1, 999}, 0},
        {"age 2000", 2000, 4000, {S, 0}, {S + 2, 0}, 1},
        {"age 3999", 2000, 4000, {S, 0}, {S + 3, 999}, 1},
        {"age 4000", 2000, 4000, {S, 0}, {S + 4, 0}, 2},
        {"age 3500 across four seconds", 2000, 4000, {S, 900}, {S + 4, 400}, 1},
        {"age 4100 across five seconds", 2000, 4000, {S, 900}, {S + 5, 0}, 2},
        {"bad 1500: 1001 ms across two seconds", 1000, 1500, {S, 999}, {S + 2, 0}, 1},
        {"bad 1500: 1050 ms", 1000, 1500, {S, 950}, {S + 2, 0}, 1},
        {"bad 1500: 1500 ms", 1000, 1500, {S, 950}, {S + 2, 450}, 2},
        {"bad below 999: a change of second", 100, 998, {S, 999}, {S + 1, 0}, 0},
        {"bad 500: 100 ms across a second", 200, 500, {S, 900}, {S + 1, 0}, 0},
        {"bad 500: 300 ms", 200, 500, {S, 900}, {S + 1, 200}, 1},
        {"bad 500: 500 ms", 200, 500, {S, 900}, {S + 1, 400}, 2},
        {"bad below 999: same second", 100, 998, {S, 10}, {S, 50}, 0},
        {"medium above bad: never medium", 4000, 2000, {S, 0}, {S + 1, 500}, 0},
        {"medium above bad: straight to bad", 4000, 2000, {S, 0}, {S + 2, 0}, 2},
        {"both zero", 0, 0, {S, 0}, {S, 0}, 2},
        {"clock set back counts as good", 0, 0, {S, 500}, {S - 1, 0}, 0},
        {"clock set back far", 2000, 4000, {S, 0}, {0, 0}, 0},
        {"age beyond 32 bits", 2147483647, 2147483647, {S, 0}, {S + 2'149'000, 0}, 2},
    };
    for (const HealthCase& c : cases) {
        SCOPED_TRACE(c.what);
        qs_krn_nodeHandler node("", 1);
        node.mediumMs = c.mediumMs;
        node.badMs = c.badMs;
        fakeNow = c.fix;
        // A fresh node takes a first fix at time 0, so lastFix becomes c.fix.
        node.updateFix(1.0, 2.0, 0);
        fakeNow = c.now;
        EXPECT_EQ(node.health(), c.level);
        EXPECT_EQ(node.lastHealth, c.level);
    }
}

// Idle time is now − lastFix in seconds at millisecond steps. {1002, 150} − {1000, 900} is 1250
// ms, giving 1.25, and {999, 0} gives −1900 ms, giving −1.9, so it may go negative.
TEST_F(NodeRecord, IdleTimeHasMillisecondResolution) {
    qs_krn_nodeHandler node("", 1);
    fakeNow = {1000, 900};
    node.updateFix(1.0, 2.0, 100);
    fakeNow = {1002, 150};
    EXPECT_DOUBLE_EQ(node.idleTime(), 1.25);
    fakeNow = {1001, 0};
    EXPECT_EQ(node.idleTime(), 0.1); // exactly the double nearest 0.1
    fakeNow = {1000, 900};
    EXPECT_DOUBLE_EQ(node.idleTime(), 0.0);
    fakeNow = {999, 0};
    EXPECT_DOUBLE_EQ(node.idleTime(), -1.9);
}

// No fixture here, so markFixTime stamps lastFix from the real wall clock without taking a fix.
TEST(NodeRecordClock, SystemClockIsNow) {
    qs_krn_nodeHandler node("", 1);
    node.markFixTime();
    EXPECT_GT(node.lastFix.seconds, 1'600'000'000);
    EXPECT_LT(node.lastFix.millis, 1000);
    EXPECT_EQ(node.health(), 2); // both thresholds 0
}

// The record's reading of the wall clock lies between two readings of the standard clock.
TEST(NodeRecordClock, SystemClockAgreesWithTheStandardClock) {
    // Milliseconds since the epoch by std::chrono::system_clock. Bracketing over 1000 rounds
    // checks that the record's milliseconds never run ahead of this clock.
    auto millis = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    for (int i = 0; i < 1000; ++i) {
        const long long before = millis();
        const qs_wallTime t = qs_krn_nodeHandler::systemWallClock();
        const long long after = millis();
        const long long read = t.seconds * 1000 + t.millis;
        ASSERT_LE(before, read);
        ASSERT_LE(read, after);
        ASSERT_LT(t.millis, 1000);
    }
}

} // namespace
