/*
 * Gives each value kind one fixed connector colour; the string colour has the same parts as
 * JColor::orange.
 */
#include "hostapi/JBlockData.h"
#include "hostapi/JBytesData.h"
#include "hostapi/JIntegerData.h"
#include "hostapi/JRealData.h"
#include "hostapi/JStringData.h"

// Connector colours by value kind.
const JColor JIntegerData::color(0, 0, 255);
const JColor JRealData::color(255, 0, 0);
const JColor JStringData::color(255, 200, 0);
const JColor JBytesData::color(128, 0, 128);
const JColor JBlockData::color(0, 128, 128);
