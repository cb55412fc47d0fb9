// The test simulation through the real window: one tick driven directly for the arithmetic, the
// real 2-second timer for switching on and off.
#include "Numbers.h"
#include "WindowTest.h"
#include "http_test_server.h"

namespace {

// Switches the debug timer off before the base fixture's own teardown, so a test that started the
// real 2-second timer leaves no ticks running after it.
class SimulationTest : public WindowTest {
  protected:
    void TearDown() override {
        m->timerdebug->setMode(Timer::Mode::Off);
        WindowTest::TearDown();
    }
};

// Each row runs one tick by calling the timer's handler directly. The step depends on the unit id:
// from 0,0 unit 1 goes to 0.002805,-0.0040321, and unit 0 moves 38.9 to 38.9023. A unit beyond an
// edge and heading away turns and steps back in the same tick (40 going up becomes 39.99719 going
// down). A unit exactly on an edge keeps its course.
TEST_F(SimulationTest, OneTickTurnsAtTheEdgesThenSteps) {
    const struct {
        const char* name;
        const char *lat, *lon, *time, *id;
        bool up, left;
        const char *latAfter, *lonAfter, *timeAfter;
        bool upAfter, leftAfter;
    } cases[] = {
        // start-up values: east of the east edge, on the south edge (which turns nothing)
        {"start", "38.81326", "-77.144005", "221234", "1", true, true, "38.81607", "-77.14804", "221236",
         true, true},
        {"north of the box", "40", "-77.18", "1", "1", true, true, "39.99719", "-77.18403", "3", false, true},
        {"on the north edge", "39.021628", "-77.18", "1", "1", true, true, "39.02443", "-77.18403", "3", true,
         true},
        {"south of the box", "38.8", "-77.18", "1", "1", false, true, "38.8028", "-77.18403", "3", true,
         true},
        {"west of the box", "38.9", "-77.23", "1", "1", true, true, "38.90281", "-77.22597", "3", true,
         false},
        {"on the west edge", "38.9", "-77.222115", "1", "1", true, false, "38.90281", "-77.21808", "3", true,
         false},
        {"on the east edge", "38.9", "-77.144583", "1", "1", true, false, "38.90281", "-77.14055", "3", true,
         false},
        {"unit 0", "38.9", "-77.18", "1", "0", true, true, "38.9023", "-77.18378", "3", true, true},
        {"no unit id", "38.9", "-77.18", "1", "", true, true, "38.9023", "-77.18378", "3", true, true},
        {"unit 5", "38.9", "-77.18", "1", "5", false, false, "38.8952", "-77.17497", "3", false, false},
        {"fractional unit", "38.9", "-77.18", "1", "2.5", true, false, "38.90355", "-77.17559", "3", true,
         false},
        {"no carry", "38.9", "-77.18", "095958", "0", true, true, "38.9023", "-77.18378", "95960", true,
         true},
        {"no wrap", "38.9", "-77.18", "235959", "0", true, true, "38.9023", "-77.18378", "235961", true,
         true},
        {"time truncated", "38.9", "-77.18", "12.9", "0", true, true, "38.9023", "-77.18378", "14", true,
         true},
        {"not numbers", "north", "", "x", "1", true, true, "0.002805", "-0.0040321", "2", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m->flatd->setText(c.lat);
        m->flond->setText(c.lon);
        m->ftime->setText(c.time);
        m->Fid->setText(c.id);
        m->goingup = c.up;
        m->goingdown = !c.up;
        m->goingleft = c.left;
        m->goingright = !c.left;
        // The time is read as a whole number and 2 is added, with no carry into minutes and no
        // wrap at midnight: "095958" gives "95960" and "12.9" gives "14".
        m->timerdebug_Action();
        EXPECT_EQ(m->flatd->text(), c.latAfter);
        EXPECT_EQ(m->flond->text(), c.lonAfter);
        EXPECT_EQ(m->ftime->text(), c.timeAfter);
        EXPECT_EQ(m->goingup, c.upAfter);
        EXPECT_EQ(m->goingdown, !c.upAfter);
        EXPECT_EQ(m->goingleft, c.leftAfter);
        EXPECT_EQ(m->goingright, !c.leftAfter);
        // every tick builds a report
        EXPECT_TRUE(m->furl->text().endsWith(
            QStringLiteral("&lat=%1&lon=%2&time=%3").arg(c.latAfter, c.lonAfter, c.timeAfter)));
    }
}

// The time is clamped to the 32-bit int range before 2 is added, and the sum is not wrapped:
// "1e30" gives 2147483649 and "-1e30" gives -2147483646.
TEST_F(SimulationTest, TimeOutOfIntegerRangeIsHeldAtTheEnd) {
    for (const auto& [time, after] : {std::pair{"1e30", 2147483647.0 + 2}, {"-1e30", -2147483648.0 + 2}}) {
        m->ftime->setText(time);
        m->timerdebug_Action();
        EXPECT_EQ(m->ftime->text(), numberToText(after));
    }
}

TEST_F(SimulationTest, UnitFromNorthCrossesTheBoxAndTurnsPastTheSouthEdge) {
    m->flatd->setText("40");
    m->flond->setText("-77.18");
    m->Fid->setText("1");
    double previous = 40;
    int ticks = 0;
    // goingup starts true, so the ticks == 0 term makes the first tick run before the loop can
    // end.
    while (!m->goingup || ticks == 0) {
        ASSERT_LT(++ticks, 1000);
        m->timerdebug_Action();
        const double lat = m->flatd->text().toDouble();
        if (m->goingup) {
            EXPECT_LT(previous, 38.81326); // turned only once beyond the edge
            EXPECT_GT(lat, previous);
        } else {
            EXPECT_LT(lat, previous);
        }
        previous = lat;
    }
    EXPECT_GT(ticks, 400);
}

// Checking the box also checks Post and starts the timer repeating every 2 s, and its first tick
// posts the "start" row's position. The time still at 221236 after switching off shows that no
// second tick ran.
TEST_F(SimulationTest, CheckBoxSwitchesTheRealTimerAndPostsEachTick) {
    HttpTestServer server;
    m->fserver->setText(server.base() + "/cgi-bin/tracker.pl?=");
    click(m->cktest);
    EXPECT_TRUE(m->cktest->value());
    EXPECT_TRUE(m->CkPost->value());
    EXPECT_EQ(m->timerdebug->mode(), Timer::Mode::Multiple);
    EXPECT_EQ(m->timerdebug->period(), 2000);
    ASSERT_TRUE(server.waitForRequests(1, 10000)); // the first tick, 2 s after switching on
    EXPECT_TRUE(server.requests()[0].startsWith(
        "GET /cgi-bin/tracker.pl?=&id=1&lat=38.81607&lon=-77.14804&time=221236 "));
    click(m->cktest);
    EXPECT_FALSE(m->cktest->value());
    EXPECT_TRUE(m->CkPost->value()); // switching off leaves "Post" checked too
    EXPECT_EQ(m->timerdebug->mode(), Timer::Mode::Off);
    EXPECT_FALSE(m->timerdebug->isActive());
    EXPECT_EQ(m->ftime->text(), "221236");
}

// Clicking the label checks the box on the first click; after that it only toggles the timer
// between repeating and off.
TEST_F(SimulationTest, TestLabelTogglesWhileTheBoxStaysChecked) {
    for (Timer::Mode after : {Timer::Mode::Multiple, Timer::Mode::Off, Timer::Mode::Multiple}) {
        click(m->StaticText8);
        EXPECT_TRUE(m->cktest->value());
        EXPECT_EQ(m->timerdebug->mode(), after);
    }
}

} // namespace
