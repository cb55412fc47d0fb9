// Arithmetic of the test simulation: a unit zigzagging inside a fixed box, one step per tick.
#pragma once

#include <cstdint>

namespace Simulation {

constexpr double southEdge = 38.81326;
constexpr double northEdge = 39.021628;
constexpr double westEdge = -77.222115;
constexpr double eastEdge = -77.144583;
constexpr double longitudeStep = 0.00378215;
constexpr double longitudeStepPerId = 0.00025;
constexpr double latitudeStep = 0.002305;
constexpr double latitudeStepPerId = 0.0005;
constexpr int timeStep = 2;
constexpr int tickPeriod = 2000; // ms

// Turns at the edges the unit is already beyond (strictly), then moves it one step, larger by the
// unit id's share. The four flags are the window's direction flags.
void step(double& latitude, double& longitude, double id, bool& goingup, bool& goingdown, bool& goingleft,
          bool& goingright);

// The time field's number truncated toward zero to a 32-bit integer (out-of-range values held at
// the nearest end), plus the time step, with no carry into minutes or hours.
std::int64_t nextTime(double time);

} // namespace Simulation
