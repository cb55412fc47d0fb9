// Reading of the two position sentences the receiver sends, "$GPGGA" and "$GPGLL".
#pragma once

#include <QString>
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

// The position fields' texts of a fix: latitude "-0000.0000", longitude "-00000.0000", and the
// time with its fraction cut off, "000000".
struct FixTexts {
    QString lat;
    QString lon;
    QString time;
};
FixTexts fixTexts(const NmeaFix& fix);
