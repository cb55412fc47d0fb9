// Reading of the two position sentences the receiver sends, "$GPGGA" and "$GPGLL".
#pragma once

#include <QStringView>
#include <optional>

struct NmeaFix {
    double lat = 0;  // ddmm.mmmm, negative for south
    double lon = 0;  // dddmm.mmmm, negative for west
    double time = 0; // hhmmss as sent, fraction included
};

// The fix of one line, or nothing when the line is not a position sentence with enough fields.
// No checksum is tested; tags and hemisphere letters compare whole fields, ignoring case.
std::optional<NmeaFix> parseNmeaSentence(QStringView line);
