#pragma once

// The module's outputs by number, in the order of their connectors on the right face.
enum GpsOutput : int {
    latitudeTextOutput,     // "laT": latitude as text, such as 48 07.038 N
    longitudeTextOutput,    // "lOn": longitude as text, such as 011 31.000 E
    satellitesOutput,       // "number satellites": satellites in view from the last GSV
    latitudeDegreesOutput,  // "flat": latitude in decimal degrees, no hemisphere sign
    longitudeDegreesOutput, // "flon": longitude in decimal degrees, no hemisphere sign
    gpsOutputCount
};
