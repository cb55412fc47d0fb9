#include "NmeaSentence.h"

#include "Numbers.h"

#include <QList>
#include <cmath>

namespace {

bool same(QStringView field, QStringView word) {
    return field.compare(word, Qt::CaseInsensitive) == 0;
}

// Where a sentence keeps its fix, by field number (field 0 is the tag). `fields` is the fewest a
// line needs to count; fields after those may be missing.
struct Layout {
    QStringView tag;
    qsizetype fields;
    qsizetype time, lat, northSouth, lon, eastWest;
};

constexpr Layout layouts[] = {
    {.tag = u"$GPGLL", .fields = 4, .time = 5, .lat = 1, .northSouth = 2, .lon = 3, .eastWest = 4},
    {.tag = u"$GPGGA", .fields = 5, .time = 1, .lat = 2, .northSouth = 3, .lon = 4, .eastWest = 5},
};

} // namespace

// The two sentences with their fields numbered, as the table above counts them:
//
// $GPGLL,4916.45,N,12311.12,W,225444,A
// 0      1       2 3        4 5      6
//
// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
// 0      1      2        3 4         5 6  (field 6 on is not read)
std::optional<NmeaFix> parseNmeaSentence(QStringView line) {
    const QList<QStringView> f = line.split(u',');
    // A field past the end of the line reads as empty: the number 0, neither south nor west.
    const auto field = [&f](qsizetype i) { return i < f.size() ? f[i] : QStringView(); };
    for (const Layout& s : layouts) {
        if (!same(f[0], s.tag) || f.size() < s.fields)
            continue;
        NmeaFix fix;
        fix.time = textToNumber(field(s.time));
        fix.lat = textToNumber(field(s.lat));
        fix.lon = textToNumber(field(s.lon));
        if (same(field(s.northSouth), u"S"))
            fix.lat = -fix.lat;
        if (same(field(s.eastWest), u"W"))
            fix.lon = -fix.lon;
        return fix;
    }
    return std::nullopt;
}

FixTexts fixTexts(const NmeaFix& fix) {
    return {formatMask(fix.lat, u"-0000.0000"), formatMask(fix.lon, u"-00000.0000"),
            formatMask(std::trunc(fix.time), u"000000")};
}
