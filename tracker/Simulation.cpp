/*
 * Moves a simulated unit one tick at a time. step() first turns the direction flags at the edges
 * of the box. It then shifts latitude and longitude by a fixed step plus a share scaled by the
 * unit id. nextTime() advances the time field by a fixed amount.
 */
#include "Simulation.h"

#include <cmath>
#include <limits>

namespace Simulation {

void step(double& latitude, double& longitude, double id, bool& goingup, bool& goingdown, bool& goingleft,
          bool& goingright) {
    // The edges are tested before the move. A unit can therefore end a step past an edge and only
    // turns on the next call.
    if (latitude < southEdge) {
        goingdown = false;
        goingup = true;
    }
    if (latitude > northEdge) {
        goingdown = true;
        goingup = false;
    }
    if (longitude < westEdge) {
        goingleft = false;
        goingright = true;
    }
    if (longitude > eastEdge) {
        goingleft = true;
        goingright = false;
    }
    // Separate statements: every sum and product is rounded to a double before the next one.
    const double longitudeShare = id * longitudeStepPerId;
    // Only goingleft and goingup choose the direction here. goingright and goingdown are just set
    // opposite to them at the edges.
    if (!goingleft) {
        longitude = longitude + longitudeStep;
        longitude = longitude + longitudeShare;
    } else {
        longitude = longitude - longitudeStep;
        longitude = longitude - longitudeShare;
    }
    // Example: id 2 gives a share of 0.001. A northward step then adds 0.002305 and then 0.001.
    const double latitudeShare = id * latitudeStepPerId;
    if (goingup) {
        latitude = latitude + latitudeStep;
        latitude = latitude + latitudeShare;
    } else {
        latitude = latitude - latitudeStep;
        latitude = latitude - latitudeShare;
    }
}

// Examples: NaN gives 0 + 2 = 2, and 5.9 or 5.1 give 5 + 2 = 7. A value beyond the int32 range is
// held at that end before the step is added. The sum is done in 64 bits, so it cannot overflow.
std::int64_t nextTime(double time) {
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    std::int32_t whole = 0;
    if (time <= low) {
        whole = std::numeric_limits<std::int32_t>::min();
    } else if (time >= high) {
        whole = std::numeric_limits<std::int32_t>::max();
    } else if (!std::isnan(time)) {
        whole = static_cast<std::int32_t>(std::trunc(time));
    }
    return std::int64_t{whole} + timeStep;
}

} // namespace Simulation
