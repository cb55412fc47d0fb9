// The sentence table: what one line leaves in the five position fields, through the sentence
// parse, the field masks and the decimal-degree conversion, in the order the window runs them.
#include "DecimalDegrees.h"
#include "NmeaSentence.h"
#include "QStringPrint.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Fields {
    const char* flat;
    const char* flon;
    const char* ftime;
    const char* flatd;
    const char* flond;
};

struct Texts {
    QString flat, flon, ftime, flatd, flond;
};

// The fields' texts after `line`: a fix sets the first three, then the decimal degrees follow
// from them; a line that is no fix changes nothing.
Texts afterLine(const Fields& before, QStringView line) {
    Texts t{QString::fromLatin1(before.flat), QString::fromLatin1(before.flon),
            QString::fromLatin1(before.ftime), QString::fromLatin1(before.flatd),
            QString::fromLatin1(before.flond)};
    const std::optional<NmeaFix> fix = parseNmeaSentence(line);
    if (!fix)
        return t;
    const FixTexts texts = fixTexts(*fix);
    t.flat = texts.lat;
    t.flon = texts.lon;
    t.ftime = texts.time;
    if (const std::optional<QString> lat = decimalDegrees(t.flat))
        t.flatd = *lat;
    if (const std::optional<QString> lon = decimalDegrees(t.flon))
        t.flond = *lon;
    return t;
}

// start-up texts: empty position, time 221234, decimal degrees 38.81326 / -77.144005
constexpr Fields startFields{"", "", "221234", "38.81326", "-77.144005"};

TEST(Sentence, SentenceTable) {
    const struct {
        const char* line;
        Fields after;
    } cases[] = {
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
         {"4807.0380", "01131.0000", "123519", "48.1173", "11.51667"}},
        // whole minutes convert like any others
        {"$GPGGA,123519,4807.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
         {"4807.0000", "01131.0000", "123519", "48.11667", "11.51667"}},
        // a receiver without a fix sends zeros: the last known position stays
        {"$GPGGA,123519,0000.0000,N,00000.0000,E,0,00,,,M,,M,,*50",
         {"0000.0000", "00000.0000", "123519", "38.81326", "-77.144005"}},
        {"$gpgll,4916.45,s,12311.12,w,225444,A",
         {"-4916.4500", "-12311.1200", "225444", "-49.27417", "-123.1853"}},
        {"$GPGLL,3751.65,S,14507.36,E*77", {"-3751.6500", "14507.3600", "000000", "-37.86083", "145.1227"}},
        {"$GPGLL,4916.45,N,12311.12,W*1D", {"4916.4500", "12311.1200", "000000", "49.27417", "123.1853"}},
        {"$GPGGA,092751.000,4807.038,N,01131.500,E",
         {"4807.0380", "01131.5000", "092751", "48.1173", "11.525"}},
        {"$GPGGA,123519,4807.038,N,011", {"4807.0380", "00011.0000", "123519", "48.1173", "0.1833333"}},
        {"$GPGGA,,,,,,0,00,,,M,,M,,*66", {"0000.0000", "00000.0000", "000000", "38.81326", "-77.144005"}},
        {"$GPGLL,,,,,001901.00,V,N*42", {"0000.0000", "00000.0000", "001901", "38.81326", "-77.144005"}},
        {"$GPGLL,4916.45,N,12311.12", {"4916.4500", "12311.1200", "000000", "49.27417", "123.1853"}},
        {"$GPGGA,123519,4807.038,S*,01131.500,w",
         {"4807.0380", "-01131.5000", "123519", "48.1173", "-11.525"}},
        {"$GpGgA,1,0005.5,s,0,E", {"-0005.5000", "00000.0000", "000001", "-0.0916667", "-77.144005"}},
        // too few fields, or not a position sentence: nothing changes
        {"$GPGLL,4916.45,N", startFields},
        {"$GPGGA,123519,4807.038,N", startFields},
        {"$GNGGA,123519,4807.038,N,01131.000,E", startFields},
        {"$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68", startFields},
        {"GPGGA,123519,4807.038,N,01131.000,E", startFields},
        {" $GPGGA,123519,4807.038,N,01131.000,E", startFields},
    };
    for (const auto& c : cases) {
        const Texts t = afterLine(startFields, QString::fromLatin1(c.line));
        EXPECT_EQ(t.flat, QString::fromLatin1(c.after.flat)) << c.line;
        EXPECT_EQ(t.flon, QString::fromLatin1(c.after.flon)) << c.line;
        EXPECT_EQ(t.ftime, QString::fromLatin1(c.after.ftime)) << c.line;
        EXPECT_EQ(t.flatd, QString::fromLatin1(c.after.flatd)) << c.line;
        EXPECT_EQ(t.flond, QString::fromLatin1(c.after.flond)) << c.line;
    }
}

} // namespace
