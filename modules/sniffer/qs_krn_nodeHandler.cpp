#include "qs_krn_nodeHandler.h"

#include "QS_OLog.h"

#include <atomic>
#include <ctime>

namespace {

// A fix this much earlier than the last accepted one belongs to the next UTC day.
constexpr std::int64_t halfDayMs = 12LL * 60 * 60 * 1000;

std::atomic<qs_krn_nodeHandler::WallClock> wallClock{&qs_krn_nodeHandler::systemWallClock};

// Milliseconds from `from` to `to`; 64-bit so that a clock set far back cannot overflow it.
std::int64_t millisBetween(const qs_wallTime& from, const qs_wallTime& to) {
    return (to.seconds - from.seconds) * 1000 + static_cast<int>(to.millis) - static_cast<int>(from.millis);
}

} // namespace

qs_krn_nodeHandler::qs_krn_nodeHandler(const char* name, int id) : name(name ? name : ""), id(id) {
    QS_LOG("node %d created", id);
}

qs_krn_nodeHandler::~qs_krn_nodeHandler() {
    QS_LOG("node %d destroyed", id);
}

void qs_krn_nodeHandler::setClockForTests(WallClock clock) {
    wallClock.store(clock ? clock : &systemWallClock);
}

qs_wallTime qs_krn_nodeHandler::systemWallClock() {
    // Read straight from the clock: health and idle time read it at every pull, 256 times a clock
    // edge with 128 nodes.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec >= 0) {
        return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint16_t>(ts.tv_nsec / 1000000)};
    }
    // Before 1970: milliseconds truncated toward zero, then split with the remainder made positive.
    const std::int64_t ms = (static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec) / 1000000;
    std::int64_t seconds = ms / 1000;
    std::int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return {seconds, static_cast<std::uint16_t>(rest)};
}

qs_wallTime qs_krn_nodeHandler::now() {
    const WallClock clock = wallClock.load(std::memory_order_relaxed);
    return clock == &systemWallClock ? systemWallClock() : clock();
}

void qs_krn_nodeHandler::markFixTime() {
    lastFix = now();
}

void qs_krn_nodeHandler::updateFix(double newLatitude, double newLongitude, int newUtcMs) {
    // An earlier time of day is an out-of-order datagram and is dropped, unless it is so much
    // earlier that the fixes have passed UTC midnight; without that a healthy node would read
    // "bad" until the time of day caught up with the last fix of the previous day.
    if (newUtcMs < lastUtcMs && static_cast<std::int64_t>(lastUtcMs) - newUtcMs <= halfDayMs) {
        return;
    }
    lastUtcMs = newUtcMs;
    markFixTime();
    heard_ = true;
    latitude = newLatitude;
    longitude = newLongitude;
    utcMs = newUtcMs;
    updated = true;
}

int qs_krn_nodeHandler::health() {
    // The exact age alone decides: a step on whole seconds would call a fix a moment old bad at
    // every change of second once the bad threshold is short.
    const std::int64_t age = millisBetween(lastFix, now());
    int level;
    if (!heard_ || age >= badMs) {
        level = 2;
    } else if (age >= mediumMs) {
        level = 1;
    } else {
        level = 0;
    }
    lastHealth = level;
    return level;
}

double qs_krn_nodeHandler::idleTime() const {
    // One division of the whole age, so that 100 ms reads 0.1.
    return static_cast<double>(millisBetween(lastFix, now())) / 1000.0;
}
