// Report URL building: the renderer keys from the unit id text, both URL forms, the presets.
#include "ReportUrl.h"

#include <gtest/gtest.h>

namespace {

// With n the unit id read as a truncated integer, latitude takes r(2n-2), longitude r(2n-1), time
// i(n-1) and id s(n-1); for "2.7", n is 2, giving r2, r3, i1 and s1. Empty, zero, "-0.5" and "abc"
// all act as n = 0, and " 4x" reads as 4.
TEST(ReportUrlTest, RendererKeysFollowTheTruncatedUnitId) {
    const struct {
        const char* fid;
        const char *lat, *lon, *time, *id;
    } cases[] = {
        {"1", "&r0=", "&r1=", "&i0=", "&s0="},        {"3", "&r4=", "&r5=", "&i2=", "&s2="},
        {"5", "&r8=", "&r9=", "&i4=", "&s4="},        {"2.7", "&r2=", "&r3=", "&i1=", "&s1="},
        {"", "&r-2=", "&r-1=", "&i-1=", "&s-1="},     {"0", "&r-2=", "&r-1=", "&i-1=", "&s-1="},
        {"-0.5", "&r-2=", "&r-1=", "&i-1=", "&s-1="}, {"-2", "&r-6=", "&r-5=", "&i-3=", "&s-3="},
        {" 4x", "&r6=", "&r7=", "&i3=", "&s3="},      {"abc", "&r-2=", "&r-1=", "&i-1=", "&s-1="},
    };
    for (const auto& c : cases) {
        // Labels each failure with the unit id text that caused it.
        SCOPED_TRACE(c.fid);
        const RendererKeys keys = rendererKeys(QString(c.fid));
        EXPECT_EQ(keys.latitude, c.lat);
        EXPECT_EQ(keys.longitude, c.lon);
        EXPECT_EQ(keys.time, c.time);
        EXPECT_EQ(keys.id, c.id);
    }
}

TEST(ReportUrlTest, BothFormsJoinTheFieldTextsAsTheyStand) {
    // The base is followed by latitude, longitude, time and id pairs in that order, with the
    // values appended unaltered.
    EXPECT_EQ(rendererReportUrl("http://127.0.0.1/set?=", rendererKeys(u"1"), "38.81325", "-77.14467",
                                "123519", "1"),
              "http://127.0.0.1/set?=&r0=38.81325&r1=-77.14467&i0=123519&s0=1");
    EXPECT_EQ(rendererReportUrl("b?=", rendererKeys(u"2.7"), "a", "o", "t", "2.7"),
              "b?=&r2=a&r3=o&i1=t&s1=2.7");
    EXPECT_EQ(trackerReportUrl("http://h/cgi-bin/tracker.pl?=", "1", "38.81325", "-77.14467", "123519"),
              "http://h/cgi-bin/tracker.pl?=&id=1&lat=38.81325&lon=-77.14467&time=123519");
    // Empty inputs still give all four keys, with nothing before the first.
    EXPECT_EQ(trackerReportUrl("", "", "", "", ""), "&id=&lat=&lon=&time=");
}

TEST(ReportUrlTest, PresetsEndInTheirPaths) {
    EXPECT_TRUE(trackerPresetBase().startsWith("http://"));
    EXPECT_TRUE(trackerPresetBase().endsWith("/cgi-bin/tracker.pl?="));
    EXPECT_TRUE(rendererPresetBase().startsWith("http://"));
    EXPECT_TRUE(rendererPresetBase().endsWith("/set?="));
    // Only the local preset is checked in full.
    EXPECT_EQ(localRendererPresetBase(), "http://127.0.0.1/set?=");
}

} // namespace
