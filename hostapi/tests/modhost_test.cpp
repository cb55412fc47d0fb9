// modhost as a real subprocess: library and class errors, driving inputs from the command line,
// standard input, a pseudo-terminal and a clock, saved state and SVG files, signals.
#include "ByteInput.h"
#include "ModhostOptions.h"
#include "Subprocess.h"

#include "FileText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace {

const std::string kModhost = MODHOST_PATH;
const std::string kEcho = TEST_ECHO_LIBRARY;
const std::string kEmpty = TEST_EMPTY_LIBRARY;

SubprocessResult modhost(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), kModhost);
    return runProgram(args, input);
}

TEST(ModhostTest, FailuresAreReportedWithNonZeroStatus) {
    TempFolder dir("hostapi-test");
    std::ofstream(dir.path("foreign.json")) << R"({"class": "Other", "content": {}})";
    std::ofstream(dir.path("bad.json")) << "not json";
    std::ofstream(dir.path("notalib.so")) << "plain text";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"missing library",
         {"--lib", dir.path("libmissing.so")},
         1,
         "cannot load library " + dir.path("libmissing.so")},
        {"not a library", {"--lib", dir.path("notalib.so")}, 1, "cannot load library"},
        {"registers nothing", {"--lib", kEmpty}, 1, "library " + kEmpty + " registers no module class"},
        {"unknown class",
         {"--lib", kEcho, "--class", "JNope"},
         1,
         "unknown class JNope (registered: JTestEchoObj)"},
        {"unknown property",
         {"--lib", kEcho, "--set", "colour=red"},
         1,
         "JTestEchoObj has no property colour"},
        {"bad property value",
         {"--lib", kEcho, "--set", "factor=many"},
         1,
         "property factor needs an integer"},
        {"property not applied", {"--lib", kEcho, "--set", "mode=5"}, 1, "property mode was not applied"},
        {"unknown input",
         {"--lib", kEcho, "--int", "speed=1"},
         1,
         "has no input speed (inputs: 0 \"value\", 1 \"bytes\")"},
        {"input index too high", {"--lib", kEcho, "--int", "2=1"}, 1, "has no input 2"},
        {"bytes and integers on one input",
         {"--lib", kEcho, "--int", "1=1", "--bytes", "bytes"},
         1,
         "cannot take both"},
        {"missing device", {"--lib", kEcho, "--bytes", "1=" + dir.path("ttyNone")}, 1, "cannot open"},
        {"state of another class",
         {"--lib", kEcho, "--load", dir.path("foreign.json")},
         1,
         "holds the state of Other"},
        {"unreadable state",
         {"--lib", kEcho, "--load", dir.path("bad.json")},
         1,
         "is not a saved module state"},
        {"missing state", {"--lib", kEcho, "--load", dir.path("none.json")}, 1, "cannot open"},
        {"unwritable svg", {"--lib", kEcho, "--svg", dir.path("no/dir/x.svg")}, 1, "cannot write"},
        {"no library", {}, 2, "no --lib given"},
        {"unknown flag", {"--lib", kEcho, "--fast"}, 2, "unknown option --fast"},
        {"clock period below 1 ms", {"--lib", kEcho, "--clock", "value:0"}, 2, "--clock needs INPUT:MS"},
        {"speed a serial device cannot take",
         {"--lib", kEcho, "--bytes", "1", "--baud", "4000"},
         2,
         "--baud needs one of the speeds"},
    };
    for (const auto& c : cases) {
        SubprocessResult r = modhost(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(ModhostTest, HelpDescribesTheFlags) {
    SubprocessResult r = modhost({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* flag : {"--lib", "--class", "--set", "--load", "--save", "--svg", "--int", "--clock",
                             "--ticks", "--time", "--bytes", "--baud", "--debug"})
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
}

TEST(ModhostTest, PropertyValueTheModuleKeptIsReportedWithoutFailing) {
    SubprocessResult r = modhost(
        {"--lib", kEcho, "--set", "scale=-1", "--set", "factor=3", "--set", "mode=loud", "--int", "0=2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "twice = 6\ntext = v=2\nhalf = 1\n");
    EXPECT_EQ(r.err, "debug: echo started\nmodhost: property scale kept \"0.5\"\ndebug: echo closed\n");
}

TEST(ModhostTest, PrintsEveryAnnouncedOutputAsOneLine) {
    SubprocessResult r =
        modhost({"--lib", kEcho, "--set", "prefix=n=", "--int", "value=21", "--int", "0=-4"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "twice = 42\ntext = n=21\nhalf = 10.5\ntwice = -8\ntext = n=-4\nhalf = -2\n");
    EXPECT_EQ(r.err, "debug: echo started\ndebug: echo closed\n");
}

TEST(ModhostTest, BytesFromStandardInputUntilItsEnd) {
    const std::string input = "$GPGLL,4916.45,N\r\n\x01\xff";
    SubprocessResult r = modhost({"--lib", kEcho, "--bytes", "bytes", "--debug"}, input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Chunking depends on the pipe; every byte arrives once, in order, escaped on one line each.
    std::string joined;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all.front(), "debug: echo started");
    EXPECT_EQ(all.back(), "debug: echo closed");
    for (size_t i = 1; i + 1 < all.size(); i += 2) {
        ASSERT_EQ(all[i].rfind("debug: ", 0), 0u) << all[i];
        joined += all[i].substr(7);
        EXPECT_EQ(all[i + 1], "text = v=" + all[i].substr(7));
    }
    EXPECT_EQ(joined, "$GPGLL,4916.45,N\\r\\n\\x01\\xFF");
}

TEST(ModhostTest, ClockDeliversPulsesForTheGivenTicks) {
    SubprocessResult r = modhost({"--lib", kEcho, "--clock", "value:1", "--ticks", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string pulse = "twice = 2\ntext = v=1\nhalf = 0.5\ntwice = 0\ntext = v=0\nhalf = 0\n";
    EXPECT_EQ(r.out, pulse + pulse + pulse);
    SubprocessResult none = modhost({"--lib", kEcho, "--clock", "value:1", "--ticks", "0"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

TEST(ModhostTest, TerminationSignalEndsAnOpenRun) {
    for (int sig : {SIGTERM, SIGINT}) {
        std::vector<std::string> args = {kModhost, "--lib", kEcho, "--clock", "value:5"};
        SubprocessResult r = runProgram(args, "", 20000, [sig](pid_t pid) { kill(pid, sig); });
        EXPECT_EQ(r.exitCode, 0) << sig << r.err;
        EXPECT_NE(r.err.find("debug: echo closed"), std::string::npos) << "close runs on a signal too";
    }
    SubprocessResult timed = modhost({"--lib", kEcho, "--time", "30"});
    EXPECT_EQ(timed.exitCode, 0);
}

TEST(ModhostTest, StateAndFaceFilesRoundTrip) {
    TempFolder dir("hostapi-test");
    const std::string state = dir.path("echo.json"), face = dir.path("echo.svg");
    SubprocessResult saved =
        modhost({"--lib", kEcho, "--set", "prefix=p:", "--set", "factor=5", "--set", "scale=0.25", "--set",
                 "label=Echo one", "--save", state, "--svg", face});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(readAll(state),
              "{\n  \"class\": \"JTestEchoObj\",\n  \"content\": {\n    \"label\": \"Echo one\",\n"
              "    \"prefix\": \"p:\",\n    \"factor\": 5,\n    \"scale\": 0.25\n  }\n}\n");
    const std::string svg = readAll(face);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find(">ECHO</text>"), std::string::npos);
    EXPECT_NE(svg.find(">p:</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"none\" stroke=\"#000000\""), std::string::npos);

    SubprocessResult loaded =
        modhost({"--lib", kEcho, "--class", "JTestEchoObj", "--load", state, "--int", "0=2"});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "twice = 10\ntext = p:2\nhalf = 0.5\n");
}

TEST(ModhostTest, BytesFromASerialDeviceUntilItHangsUp) {
    int master = -1, slave = -1;
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    const std::string device = ttyname(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC); // modhost must not hold the master open
    // Raw and without echo, the bytes wait in the device until modhost reads them.
    const char text[] = "GLL";
    ASSERT_EQ(write(master, text, 3), 3);
    close(slave);
    // Hanging up once the bytes came through ends the run.
    SubprocessResult r = runProgram({kModhost, "--lib", kEcho, "--bytes", "1=" + device, "--baud", "9600"},
                                    "", 20000, [&](pid_t) {
                                        close(master);
                                        master = -1;
                                    });
    if (master >= 0)
        close(master);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "text = v=GLL\n");
}

TEST(ModhostOptionsTest, ParsesFlags) {
    ModhostOptions o;
    std::string error;
    ASSERT_TRUE(ModhostOptions::parse({"--lib",   "a.so",   "--lib",   "b.so",          "--class", "C",
                                       "--set",   "x=1=2",  "--clock", "on:off:250",    "--ticks", "4",
                                       "--int",   "a=b=-3", "--bytes", "in=/dev/ttyS0", "--baud",  "19200",
                                       "--debug", "--time", "9"},
                                      o, error))
        << error;
    EXPECT_EQ(o.libraries, (std::vector<std::string>{"a.so", "b.so"}));
    EXPECT_EQ(o.properties[0].name, "x");
    EXPECT_EQ(o.properties[0].value, "1=2");
    EXPECT_EQ(o.clockInput, "on:off");
    EXPECT_EQ(o.clockMs, 250);
    EXPECT_EQ(o.ticks, 4);
    EXPECT_EQ(o.integers[0].input, "a=b");
    EXPECT_EQ(o.integers[0].value, -3);
    EXPECT_EQ(o.bytesInput, "in");
    EXPECT_EQ(o.bytesDevice, "/dev/ttyS0");
    EXPECT_EQ(o.baud, 19200);
    EXPECT_TRUE(o.debugToStdout);
    EXPECT_EQ(o.timeMs, 9);

    const std::vector<std::vector<std::string>> bad = {
        {"--lib"},
        {"--lib", "a", "--set", "novalue"},
        {"--lib", "a", "--set", "=v"},
        {"--lib", "a", "--clock", "0"},
        {"--lib", "a", "--clock", "0:-1"},
        {"--lib", "a", "--clock", "0:1", "--clock", "1:1"},
        {"--lib", "a", "--ticks", "3"},
        {"--lib", "a", "--clock", "0:1", "--ticks", "x"},
        {"--lib", "a", "--int", "0=2147483648"},
        {"--lib", "a", "--int", "0="},
        {"--lib", "a", "--bytes", ""},
        {"--lib", "a", "--baud", "0"},
        {"--lib", "a", "--baud", "4000"},
        {"--lib", "a", "--baud", "460800"},
        {"--lib", "a", "--clock", "0:0"},
        {"--lib", "a", "--time", "1e3"},
        {"--lib", "a", "extra"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(ModhostOptions::parse(args, o, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

TEST(ModhostOptionsTest, TakesEverySerialSpeedAndListsIt) {
    const std::string help = ModhostOptions::usage();
    for (int speed : ByteInput::speeds) {
        ModhostOptions o;
        std::string error;
        EXPECT_TRUE(ModhostOptions::parse({"--lib", "a", "--baud", std::to_string(speed)}, o, error))
            << error;
        EXPECT_EQ(o.baud, speed);
        EXPECT_NE(help.find(std::to_string(speed)), std::string::npos) << speed;
    }
}

} // namespace
