#pragma once

#include <cstdint>
#include <string>

// A moment by the host computer's wall clock: whole seconds since 1970-01-01 00:00 UTC and the
// milliseconds within that second.
struct qs_wallTime {
    std::int64_t seconds = 0;
    std::uint16_t millis = 0;
};

// Record of one field node: its latest accepted fix and the moment it was accepted. Health and
// idle time are the age of that moment.
class qs_krn_nodeHandler {
  public:
    using WallClock = qs_wallTime (*)();

    qs_krn_nodeHandler(const char* name, int id);
    ~qs_krn_nodeHandler();
    qs_krn_nodeHandler(const qs_krn_nodeHandler&) = delete;
    qs_krn_nodeHandler& operator=(const qs_krn_nodeHandler&) = delete;

    void updateFix(double latitude, double longitude, int utcMs);
    int health();
    double idleTime() const;
    void markFixTime();

    // The clock that every record reads. Tests replace it; the module never does.
    static void setClockForTests(WallClock clock);
    static qs_wallTime systemWallClock();

    std::string name;
    int id;
    bool updated = false;
    qs_krn_nodeHandler* next = nullptr;
    qs_krn_nodeHandler* prev = nullptr;
    double latitude = 0.0;
    double longitude = 0.0;
    int utcMs = 0;
    int lastHealth = 0;
    int lastUtcMs = 0;
    qs_wallTime lastFix;
    int mediumMs = 0;
    int badMs = 0;

  private:
    static qs_wallTime now();

    // A fix was taken: a node never heard is bad whatever the clock reads.
    bool heard_ = false;
};
