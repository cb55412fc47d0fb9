// modhost as a real subprocess: library and class errors, driving inputs from the command line,
// standard input, a pseudo-terminal and a clock, saved state and SVG files, signals.
#include "ByteInput.h"
#include "ModhostOptions.h"
#include "Subprocess.h"

#include "FileText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>

namespace {

// Paths of the program and of the test libraries under test, taken from macros.
const std::string kModhost = MODHOST_PATH;
const std::string kEcho = TEST_ECHO_LIBRARY;
const std::string kEmpty = TEST_EMPTY_LIBRARY;
const std::string kFile = TEST_FILE_LIBRARY;

// args is taken by value so the program path can be put in front. input is written to the
// program's standard input.
SubprocessResult modhost(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), kModhost);
    return runProgram(args, input);
}

// Makes a folder the current one for the life of the object, so that relative names are tried.
class InFolder {
  public:
    // before_ is read before the change, so the destructor can restore it. The current folder is
    // shared by the whole process and inherited by programs started from it, which is how relative
    // names reach modhost.
    explicit InFolder(const std::string& dir) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Copies are deleted so that only one object restores the folder.
    ~InFolder() { std::filesystem::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path before_;
};

// Names the files in a folder, hidden ones too.
std::vector<std::string> filesIn(const std::string& dir) {
    // Sorted so that comparisons do not depend on directory order. directory_iterator leaves out
    // only "." and "..", so leftover hidden files are caught.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every row runs modhost and expects its status, its message somewhere in standard error, and
// nothing on standard output.
TEST(ModhostTest, FailuresAreReportedWithNonZeroStatus) {
    TempFolder dir("hostapi-test");
    std::ofstream(dir.path("foreign.json")) << R"({"class": "Other", "content": {}})";
    std::ofstream(dir.path("bad.json")) << "not json";
    std::ofstream(dir.path("notalib.so")) << "plain text";
    // Opening and flushing an empty stream leaves an empty file.
    std::ofstream(dir.path("empty.txt")).flush();
    // A bound Unix socket gives a name that exists but cannot be opened for writing, which the
    // "state over a socket" row needs. SOCK_CLOEXEC keeps it out of the programs run here.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf copies the path within the size of sun_path.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", dir.path("sock").c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Rows cover libraries and classes that do not load, property texts that are refused or not
    // applied, inputs that do not exist, state, SVG or byte sources that cannot be used, and
    // command-line mistakes. Several state rows add an --int so that a refusal made before the run
    // shows as no values printed.
    struct Case {
        // Printed with each failure to name the row.
        const char* name;
        // Passed after the program path. kFile rows use a library whose "data file" property names
        // a file that is checked before it is handed on.
        std::vector<std::string> args;
        // 1 for failures while loading or running, and 2 for mistakes in the command line itself.
        int status;
        // Matched as a substring of standard error. A message ending in "\n" also pins the end of
        // its line.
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
        {"state in a missing folder, found before the run",
         {"--lib", kEcho, "--int", "0=1", "--save", dir.path("no/dir/x.json")},
         1,
         "modhost: cannot write " + dir.path("no/dir/x.json") + ": No such file or directory\n"},
        {"state over a folder", {"--lib", kEcho, "--save", dir.dir()}, 1, ": Is a directory\n"},
        {"state over a socket, found before the run",
         {"--lib", kEcho, "--int", "0=1", "--save", dir.path("sock")},
         1,
         "modhost: cannot write " + dir.path("sock") + ": No such device or address\n"},
        {"state named as a folder that does not exist",
         {"--lib", kEcho, "--save", dir.path("nofolder/")},
         1,
         "modhost: cannot write " + dir.path("nofolder/") + ": Is a directory\n"},
        {"bytes from a folder",
         {"--lib", kEcho, "--bytes", "1=" + dir.dir()},
         1,
         "modhost: reading " + dir.dir() + " failed: Is a directory\n"},
        {"no library", {}, 2, "no --lib given"},
        {"unknown flag", {"--lib", kEcho, "--fast"}, 2, "unknown option --fast"},
        {"clock period below 1 ms",
         {"--lib", kEcho, "--clock", "value:0"},
         2,
         "--clock: MS 0 is out of range (1 to 86400000)"},
        {"integer property out of range",
         {"--lib", kEcho, "--set", "factor=99999999999"},
         1,
         "property factor: 99999999999 is out of range (-2147483648 to 2147483647)"},
        {"real property out of range",
         {"--lib", kEcho, "--set", "scale=1e400"},
         1,
         "property scale: 1e400 is out of range (-1.7976931348623157e+308 to 1.7976931348623157e+308)"},
        {"missing file",
         {"--lib", kFile, "--set", "data file=" + dir.path("none.txt")},
         1,
         "property data file: file \"" + dir.path("none.txt") + "\" does not exist\n"},
        {"file name with a quote",
         {"--lib", kFile, "--set", "data file=a\"b.txt"},
         1,
         "property data file: file \"a\\\"b.txt\" does not exist"},
        {"missing file by a relative name",
         {"--lib", kFile, "--set", "data file=none.txt"},
         1,
         "property data file: file \"none.txt\" does not exist (names are opened relative to the current "
         "folder)"},
        {"folder as a file",
         {"--lib", kFile, "--set", "data file=" + dir.dir()},
         1,
         "property data file: file \"" + dir.dir() + "\" is not a regular file"},
        {"file the module does not load",
         {"--lib", kFile, "--set", "data file=" + dir.path("empty.txt")},
         1,
         "property data file: file \"" + dir.path("empty.txt") + "\" was not loaded by the module"},
        {"real property in hexadecimal",
         {"--lib", kEcho, "--set", "scale=0x10"},
         1,
         "property scale needs a number, not \"0x10\"\n"},
        {"real property infinite",
         {"--lib", kEcho, "--set", "scale=inf"},
         1,
         "property scale needs a number, not \"inf\"\n"},
        {"real property not a number",
         {"--lib", kEcho, "--set", "scale=nan"},
         1,
         "property scale needs a number, not \"nan\"\n"},
        {"real property after a space",
         {"--lib", kEcho, "--set", "scale= 3"},
         1,
         "property scale needs a number, not \" 3\"\n"},
        {"real property before a space",
         {"--lib", kEcho, "--set", "scale=3 "},
         1,
         "property scale needs a number, not \"3 \"\n"},
        {"integer property in hexadecimal",
         {"--lib", kEcho, "--set", "factor=0x10"},
         1,
         "property factor needs an integer, not \"0x10\"\n"},
        {"integer property after a space",
         {"--lib", kEcho, "--set", "factor= 3"},
         1,
         "property factor needs an integer, not \" 3\"\n"},
        {"speed a serial device cannot take",
         {"--lib", kEcho, "--bytes", "1", "--baud", "4000"},
         2,
         "--baud needs one of the speeds"},
        {"speed without a device",
         {"--lib", kEcho, "--bytes", "1", "--baud", "9600"},
         2,
         "--baud needs a device"},
        {"option given twice",
         {"--lib", kEcho, "--clock", "value:10", "--clock", "value:10"},
         2,
         "--clock may be given only once"},
    };
    // Each row runs a separate program, so one row's failure cannot affect the next.
    for (const auto& c : cases) {
        SubprocessResult r = modhost(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
    // The socket file stays in the folder and goes when the folder is removed.
    close(listener);
}

// Help goes to standard output with status 0, and every flag must be named in it.
TEST(ModhostTest, HelpDescribesTheFlags) {
    SubprocessResult r = modhost({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* flag : {"--lib", "--class", "--set", "--load", "--save", "--svg", "--int", "--clock",
                             "--ticks", "--time", "--bytes", "--baud", "--debug"})
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
}

// The module keeps scale at 0.5 instead of -1. This is reported but not a failure. With factor 3
// and input 2: twice = 2 × 3 = 6, and half = 2 × 0.5 = 1.
TEST(ModhostTest, PropertyValueTheModuleKeptIsReportedWithoutFailing) {
    SubprocessResult r = modhost(
        {"--lib", kEcho, "--set", "scale=-1", "--set", "factor=3", "--set", "mode=loud", "--int", "0=2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "twice = 6\ntext = v=2\nhalf = 1\n");
    EXPECT_EQ(r.err, "debug: echo started\nmodhost: property scale kept \"0.5\"\ndebug: echo closed\n");
}

// 11 is above the range 1 to 10 the module offers, yet it is passed on, so twice = 2 × 11 = 22.
// This also exercises the inline --set=NAME=VALUE form.
TEST(ModhostTest, IntegerOutsideTheOfferedRangeIsHandedOnWithAWarning) {
    SubprocessResult r = modhost({"--lib", kEcho, "--set=factor=11", "--int", "0=2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "twice = 22\ntext = v=2\nhalf = 1\n");
    EXPECT_EQ(r.err,
              "debug: echo started\nmodhost: property factor: 11 is outside the range 1 to 10 it offers; "
              "handed to the module as it is\ndebug: echo closed\n");
}

// The bare file name is looked up in the current folder, here the library's own. Named again by
// full path, the library is seen as the same file.
TEST(ModhostTest, LibraryByBareNameAndGivenTwiceIsLoadedOnce) {
    const std::filesystem::path echo(kEcho);
    InFolder here(echo.parent_path().string());
    // The values appear once per input, not twice, so the class is registered and run once.
    SubprocessResult r = modhost({"--lib", echo.filename().string(), "--lib", kEcho, "--int", "0=1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "twice = 2\ntext = v=1\nhalf = 0.5\n");
    // The note names the library by its full path.
    EXPECT_NE(r.err.find("modhost: library " + kEcho + " was given before; loaded once\n"), std::string::npos)
        << r.err;
}

// The data file is named relatively, and is saved relatively as it was given.
TEST(ModhostTest, FileNamedInAStateThatDoesNotLoadStopsTheRunAndWritesNothing) {
    TempFolder first("hostapi-test"), second("hostapi-test");
    // write returns the full path of the file it makes.
    first.write("data.txt", "1\n");
    const std::string state = first.path("state.json");
    {
        InFolder here(first.dir());
        SubprocessResult saved =
            modhost({"--lib", kFile, "--set", "data file=data.txt", "--save", "state.json"});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        // Loading and saving the same state from the folder that holds data.txt gives no message
        // at all.
        SubprocessResult again = modhost({"--lib", kFile, "--load", "state.json", "--save", "state.json"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.err, "");
    }
    const std::string written = readAll(state);
    EXPECT_NE(written.find("\"data file\": \"data.txt\""), std::string::npos) << written;

    // From another folder the relative name does not load: nothing is saved over the state.
    InFolder elsewhere(second.dir());
    // Run from the second folder, data.txt cannot be found there.
    SubprocessResult r = modhost({"--lib", kFile, "--load", state, "--save", state, "--svg", "face.svg"});
    EXPECT_EQ(r.exitCode, 1);
    // The message names the state file the name came from, and adds the note about relative names.
    EXPECT_EQ(r.err, "modhost: property data file: file \"data.txt\" named in " + state +
                         " does not exist (names are opened relative to the current folder)\n");
    EXPECT_EQ(readAll(state), written);
    EXPECT_FALSE(std::filesystem::exists(second.path("face.svg")));
    // A relative --set that cannot be found here also stops the run before anything is saved.
    SubprocessResult set = modhost({"--lib", kFile, "--set", "data file=data.txt", "--save", "new.json"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(second.path("new.json")));

    // A --set of the property mends the state in one go: its file is checked instead.
    SubprocessResult mended = modhost(
        {"--lib", kFile, "--load", state, "--set", "data file=" + first.path("data.txt"), "--save", state});
    // The --set replaces the loaded name, so only the new, absolute file is checked and the run
    // succeeds.
    EXPECT_EQ(mended.exitCode, 0) << mended.err;
    EXPECT_EQ(mended.err, "");
    EXPECT_NE(readAll(state).find("\"data file\": \"" + first.path("data.txt") + "\""), std::string::npos)
        << readAll(state);
}

// A saved value of the wrong kind ends the run with status 1, before any input is delivered. The
// --save target is never made.
TEST(ModhostTest, SavedValueOfAnotherKindStopsTheRun) {
    TempFolder dir("hostapi-test");
    // content is put inside the "content" object. message is the exact text expected after the
    // file name.
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {R"("prefix": 42)", "key \"prefix\" holds 42 where JTestEchoObj reads text"},
        {R"("prefix": [1, 2])", "key \"prefix\" holds a list where JTestEchoObj reads text"},
        {R"("factor": "3")", "key \"factor\" holds text where JTestEchoObj reads a whole number"},
        {R"("factor": 2.5)", "key \"factor\" holds 2.5 where JTestEchoObj reads a whole number"},
        {R"("scale": true)", "key \"scale\" holds true where JTestEchoObj reads a number"},
        {R"("scale": {"x": 1})", "key \"scale\" holds an object where JTestEchoObj reads a number"},
        {R"("prefix": {"class": "JBlock", "bytes": [104, 105]})",
         "key \"prefix\" holds bytes where JTestEchoObj reads text"},
        {R"("prefix": {"class": "Foo", "bytes": [65]})",
         "key \"prefix\" holds an object of class Foo where JTestEchoObj reads text"},
        {R"("prefix": {"class": "X", "content": {}})",
         "key \"prefix\" holds an object of class X where JTestEchoObj reads text"},
        {R"("factor": 3000000000)",
         "key \"factor\" holds 3000000000, out of range, where JTestEchoObj reads a "
         "whole number (-2147483648 to 2147483647)"},
        {R"("scale": 1e999)", "key \"scale\" holds 1e999, a number out of range"},
        // A number is shown as the file wrote it.
        {R"("factor": 1e10)", "key \"factor\" holds 1e10, out of range, where JTestEchoObj reads a whole "
                              "number (-2147483648 to 2147483647)"},
        {R"("factor": 18446744073709551616)",
         "key \"factor\" holds 18446744073709551616, out of range, where JTestEchoObj reads a whole number "
         "(-2147483648 to 2147483647)"},
        {R"("prefix": 2.50)", "key \"prefix\" holds 2.50 where JTestEchoObj reads text"},
        {R"("prefix": 2.50, "factor": 1, "prefix": 1E1)",
         "key \"prefix\" holds 1E1 where JTestEchoObj reads text"},
        {R"("prefix": 2.50, "prefix": 7)", "key \"prefix\" holds 7 where JTestEchoObj reads text"},
    };
    // Never expected to exist, since every row fails.
    const std::string saved = dir.path("saved.json");
    for (const auto& c : cases) {
        // The state file is rewritten for each row, and write gives back its path.
        const std::string state =
            dir.write("state.json", R"({"class": "JTestEchoObj", "content": {)" + c.content + "}}");
        SubprocessResult r = modhost({"--lib", kEcho, "--load", state, "--int", "0=1", "--save", saved});
        EXPECT_EQ(r.exitCode, 1) << c.content;
        EXPECT_EQ(r.out, "") << c.content;
        EXPECT_EQ(r.err, "modhost: " + state + ": " + c.message + "\n") << c.content;
        // Checked on every row, so a save by any failing run would show.
        EXPECT_FALSE(std::filesystem::exists(saved)) << c.content;
    }
    // Absent and null values are read as their defaults.
    const std::string state =
        dir.write("state.json", R"({"class": "JTestEchoObj", "content": {"factor": null, "scale": null}})");
    // null for factor and scale means their defaults 2 and 0.5, so input 1 gives twice 2 and half
    // 0.5.
    SubprocessResult r = modhost({"--lib", kEcho, "--load", state, "--int", "0=1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "twice = 2\ntext = v=1\nhalf = 0.5\n");
}

// An input can be named ("value") or numbered ("0"). Each --int is delivered in the order given,
// and each delivery prints three lines.
TEST(ModhostTest, PrintsEveryAnnouncedOutputAsOneLine) {
    SubprocessResult r =
        modhost({"--lib", kEcho, "--set", "prefix=n=", "--int", "value=21", "--int", "0=-4"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With input 21: 42, "n=21" and 10.5. With input -4: -8, "n=-4" and -2.
    EXPECT_EQ(r.out, "twice = 42\ntext = n=21\nhalf = 10.5\ntwice = -8\ntext = n=-4\nhalf = -2\n");
    EXPECT_EQ(r.err, "debug: echo started\ndebug: echo closed\n");
}

// With factor +3, scale +0.25 and input +2: twice = 6, and half = 2 × 0.25 = 0.5.
TEST(ModhostTest, ALeadingPlusIsTakenByEveryNumber) {
    SubprocessResult r =
        modhost({"--lib", kEcho, "--set", "factor=+3", "--set", "scale=+0.25", "--int", "value=+2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "twice = 6\ntext = v=2\nhalf = 0.5\n");
}

TEST(ModhostTest, StandardInputThatCannotBeReadIsAFailure) {
    TempFolder dir("hostapi-test");
    // The folder is passed as $0, so standard input becomes the folder. Opening a folder for
    // reading succeeds, but reading it fails with "Is a directory".
    SubprocessResult r = runProgram({"/bin/sh", "-c", "exec \"$@\" <\"$0\"", dir.dir(), kModhost, "--lib",
                                     kEcho, "--bytes", "bytes", "--save", dir.path("state.json")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("modhost: reading standard input failed: Is a directory\n"), std::string::npos)
        << r.err;
    // A failed read of the input does not stop the state being saved.
    EXPECT_TRUE(std::filesystem::exists(dir.path("state.json"))) << "the state is still saved";
}

// With --debug the module's debug lines go to standard output among the values. Each chunk read
// gives one debug line with the chunk escaped, then a text line.
TEST(ModhostTest, BytesFromStandardInputUntilItsEnd) {
    const std::string input = "$GPGLL,4916.45,N\r\n\x01\xff";
    // The input holds CR, LF, a control byte and 0xff.
    SubprocessResult r = modhost({"--lib", kEcho, "--bytes", "bytes", "--debug"}, input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Chunking depends on the pipe; every byte arrives once, in order, escaped on one line each.
    std::string joined;
    // Chunks can differ from run to run, so lines are collected and checked in pairs, not against
    // one fixed output.
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // At least the start line, one chunk pair and the close line.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all.front(), "debug: echo started");
    EXPECT_EQ(all.back(), "debug: echo closed");
    for (size_t i = 1; i + 1 < all.size(); i += 2) {
        ASSERT_EQ(all[i].rfind("debug: ", 0), 0u) << all[i];
        joined += all[i].substr(7);
        EXPECT_EQ(all[i + 1], "text = v=" + all[i].substr(7));
    }
    // Joined together, the chunks are the whole input escaped: CR and LF as \r and \n, other bytes
    // as uppercase \x codes.
    EXPECT_EQ(joined, "$GPGLL,4916.45,N\\r\\n\\x01\\xFF");
}

// A period of 1 ms on input "value". Each tick is a pulse of 1 then 0, and each value prints three
// lines.
TEST(ModhostTest, ClockDeliversPulsesForTheGivenTicks) {
    SubprocessResult r = modhost({"--lib", kEcho, "--clock", "value:1", "--ticks", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string pulse = "twice = 2\ntext = v=1\nhalf = 0.5\ntwice = 0\ntext = v=0\nhalf = 0\n";
    EXPECT_EQ(r.out, pulse + pulse + pulse);
    // Zero ticks deliver nothing and end with status 0.
    SubprocessResult none = modhost({"--lib", kEcho, "--clock", "value:1", "--ticks", "0"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

// A clock with no tick count runs until it is stopped. Each of the three signals must end the run
// with status 0, still close the module, and still write the state and the face.
TEST(ModhostTest, TerminationSignalEndsAnOpenRun) {
    TempFolder dir("hostapi-test");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string state = dir.path("state" + std::to_string(sig) + ".json");
        const std::string face = dir.path("face" + std::to_string(sig) + ".svg");
        std::vector<std::string> args = {kModhost, "--lib", kEcho,   "--clock", "value:5",
                                         "--save", state,   "--svg", face};
        // The callback is given the child's process id and sends it the signal.
        SubprocessResult r = runProgram(args, "", 20000, [sig](pid_t pid) { kill(pid, sig); });
        EXPECT_EQ(r.exitCode, 0) << sig << r.err;
        EXPECT_NE(r.err.find("debug: echo closed"), std::string::npos) << "close runs on a signal too";
        EXPECT_TRUE(std::filesystem::exists(state)) << sig;
        EXPECT_TRUE(std::filesystem::exists(face)) << sig;
    }
    // --time ends a run by itself after the given milliseconds, also with status 0.
    SubprocessResult timed = modhost({"--lib", kEcho, "--time", "30"});
    EXPECT_EQ(timed.exitCode, 0);

    // A save that waits on a reader that does not read is ended by the signal: what went into the
    // FIFO stays sent, a file to be replaced keeps its old state, and no new file is left.
    const std::string fifo = dir.path("fifo");
    // The same FIFO is reused for each signal, with a new reader each time.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [sig, name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
        // Non-blocking, so this open returns without a writer, and modhost's open for writing then
        // finds a reader.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // room is the pipe's real capacity after asking for 4096 bytes, or -1 if it could not be
        // set. With -1, full() holds at once and the signal is sent without waiting.
        const int room = fcntl(reader, F_SETPIPE_SZ, 4096) >= 0 ? fcntl(reader, F_GETPIPE_SZ) : -1;
        const std::string kept = dir.write("kept.json", "old");
        const std::vector<std::string> before = filesIn(dir.dir());
        int queued = 0;
        // FIONREAD gives the bytes waiting in the pipe. The pipe is full once they reach its
        // capacity.
        const auto full = [&] { return ioctl(reader, FIONREAD, &queued) == 0 && queued >= room; };
        // A 20000-character prefix makes the SVG larger than the pipe holds, so writing it to the
        // FIFO blocks while the state file still waits to be replaced.
        std::vector<std::string> args = {
            kModhost, "--lib", kEcho,    "--int", "0=1", "--set", "prefix=" + std::string(20000, 'p'),
            "--svg",  fifo,    "--save", kept};
        // Waits up to about 20 seconds, in 1 ms steps, for the pipe to fill, so the signal comes
        // while the write is blocked.
        SubprocessResult r = runProgram(args, "", 20000, [&, sig = sig](pid_t pid) {
            for (int i = 0; i < 20000 && !full(); ++i) // the save waits once the FIFO is full
                usleep(1000);
            kill(pid, sig);
        });
        // Stopped mid-save, the run ends with 128 plus the signal number, unlike the 0 of a run
        // stopped between ticks.
        EXPECT_EQ(r.exitCode, 128 + sig) << name << " signal " << r.signal << r.err;
        EXPECT_NE(r.err.find("modhost: " + fifo + " was not saved: stopped by " + name + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("modhost: " + kept + " was not saved: stopped by " + name + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("debug: echo closed"), std::string::npos) << name;
        // The bytes already in the FIFO are still queued, since the reader never read them.
        EXPECT_TRUE(full()) << name << ": what went into the FIFO stays there, " << queued;
        // The old content of the file to be replaced must be intact.
        EXPECT_TRUE(readAll(kept) == "old") << name;
        // No temporary file may be left beside it.
        EXPECT_EQ(filesIn(dir.dir()), before) << name;
        close(reader);
    }

    // Started with the signals blocked, as a parent's mask is inherited: they still end the run.
    sigset_t stops, before;
    // The signals are blocked in this thread before the program starts, so it inherits the blocked
    // mask.
    sigemptyset(&stops);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stops, sig);
    // pthread_sigmask is used because the mask belongs to the thread that starts the program.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stops, &before), 0);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SubprocessResult r = runProgram({kModhost, "--lib", kEcho, "--clock", "value:5"}, "", 20000,
                                        [sig](pid_t pid) { kill(pid, sig); });
        // Even inherited as blocked, each signal must end the run with status 0.
        EXPECT_EQ(r.exitCode, 0) << "blocked " << sig;
    }
    // The earlier mask is put back so later tests are not affected.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// trap '' makes the shell ignore the signal, and an ignored signal stays ignored across exec. The
// signal sent is then expected to have no effect, and all 60 ticks must print.
TEST(ModhostTest, HangUpOrInterruptIgnoredAtTheStartStaysIgnored) {
    // As under nohup, or as a background job of a script: the run goes on to its last tick.
    const std::string pulse = "twice = 2\ntext = v=1\nhalf = 0.5\ntwice = 0\ntext = v=0\nhalf = 0\n";
    std::string all;
    // 60 ticks, each a pulse of 1 then 0, as given by --ticks 60.
    for (int i = 0; i < 60; ++i)
        all += pulse;
    for (const auto& [name, hup] : {std::pair{"HUP", true}, std::pair{"INT", false}}) {
        const int sig = hup ? SIGHUP : SIGINT;
        // name is the shell's name for the signal, and sig its number.
        const std::string script = std::string("trap '' ") + name + "; exec \"$@\"";
        std::vector<std::string> args = {"/bin/sh", "-c",      script,    "sh",      kModhost, "--lib",
                                         kEcho,     "--clock", "value:5", "--ticks", "60"};
        // The signal goes to the process id, which after exec is modhost itself.
        SubprocessResult r = runProgram(args, "", 20000, [sig](pid_t pid) { kill(pid, sig); });
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        EXPECT_EQ(r.out, all) << name;
    }
}

// A state is saved and a face written, then that state is loaded into a new run.
TEST(ModhostTest, StateAndFaceFilesRoundTrip) {
    TempFolder dir("hostapi-test");
    const std::string state = dir.path("echo.json"), face = dir.path("echo.svg");
    SubprocessResult saved =
        modhost({"--lib", kEcho, "--set", "prefix=p:", "--set", "factor=5", "--set", "scale=0.25", "--set",
                 "label=Echo one", "--save", state, "--svg", face});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // The exact file: two-space indent, keys in the module's order, and a final newline.
    EXPECT_EQ(readAll(state),
              "{\n  \"class\": \"JTestEchoObj\",\n  \"content\": {\n    \"label\": \"Echo one\",\n"
              "    \"prefix\": \"p:\",\n    \"factor\": 5,\n    \"scale\": 0.25\n  }\n}\n");
    const std::string svg = readAll(face);
    // The SVG starts with an XML declaration.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find(">ECHO</text>"), std::string::npos);
    EXPECT_NE(svg.find(">p:</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"none\" stroke=\"#000000\""), std::string::npos);

    SubprocessResult loaded =
        modhost({"--lib", kEcho, "--class", "JTestEchoObj", "--load", state, "--int", "0=2"});
    // The state gives factor 5, prefix "p:" and scale 0.25. Input 2 then gives 10, "p:2" and 0.5.
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "twice = 10\ntext = p:2\nhalf = 0.5\n");
}

// The owner, group and mode bits of a file.
std::tuple<uid_t, gid_t, mode_t> ownerOf(const std::string& path) {
    // stat's result is not checked. A failed stat returns zeros.
    struct stat st {};
    stat(path.c_str(), &st);
    // The mode is kept to the permission, set-id and sticky bits, so the file type is dropped.
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// Compared before and after a save: the same inode means written in place, and a new one means
// replaced by a rename.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// Runs a command of a package the tests need (tools/install-deps.sh); false when the command is
// there and the file system refuses what it asks.
bool fileSystemTakes(const std::string& command) {
    // stderr is silenced. A status of 127 from the shell means the command was not found, which is
    // reported as a failure. Only status 0 counts as taken.
    const int status = std::system((command + " 2>/dev/null").c_str());
    EXPECT_NE(WEXITSTATUS(status), 127) << command << ": not installed";
    return status == 0;
}

// A file's inode flags (chattr); -1 when they cannot be read.
int inodeFlags(const std::string& path) {
    // FS_IOC_GETFLAGS reads the chattr flags. A failed open or ioctl gives -1.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = -1;
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = -1;
    if (fd >= 0)
        close(fd);
    return flags;
}

// The value of a file's extended attribute; empty when it has none of that name.
std::string attribute(const std::string& path, const char* name) {
    // At most 4096 bytes are read. A missing attribute, an error or an empty value all give "".
    char value[4096];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n > 0 ? std::string(value, static_cast<size_t>(n)) : std::string();
}

// Every extended attribute of a file, as "name=value" lines in the order of their names.
std::string allAttributes(const std::string& path) {
    char names[4096];
    // llistxattr gives the names one after another, each ended by NUL. The loop steps over each
    // name and its NUL. On failure n is -1 and the loop does not run.
    const ssize_t n = llistxattr(path.c_str(), names, sizeof names);
    std::vector<std::string> lines;
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
        lines.push_back(std::string(names + at) + "=" + attribute(path, names + at) + "\n");
    // Sorted so that two listings compare equal whatever order the file system uses.
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const auto& l : lines)
        all += l;
    return all;
}

// A first run makes both files. Later runs that are stopped by the size limit must leave them as
// they were.
TEST(ModhostTest, AFailedWriteLeavesTheEarlierFileAsItWas) {
    TempFolder dir("hostapi-test");
    const std::string state = dir.path("state.json"), face = dir.path("face.svg");
    SubprocessResult first =
        modhost({"--lib", kEcho, "--set", "prefix=short", "--save", state, "--svg", face});
    // ASSERT so that the later comparisons have real files to compare.
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The contents and the folder listing are taken as the reference for every later attempt.
    const std::string stateBefore = readAll(state), faceBefore = readAll(face);
    const std::vector<std::string> before = filesIn(dir.dir());

    // A file-size limit, as a full disk would, stops the writes part way.
    // The signal the limit raises is ignored, or at its default, which would end the process.
    const std::string prefix = "prefix=" + std::string(5000, 'p');
    // The first script ignores SIGXFSZ, so the write fails with "File too large". The second
    // leaves the signal at its default. Both must end with status 1 and that message.
    for (const std::string limit : {"ulimit -f 1; trap '' XFSZ; exec \"$@\"", "ulimit -f 1; exec \"$@\""}) {
        // Each limit is tried with the state file and then the face. --load makes the state be
        // read before the long prefix is set.
        for (const auto& [option, file] : {std::pair{"--save", state}, std::pair{"--svg", face}}) {
            std::vector<std::string> args = {"/bin/sh", "-c",  limit,   "sh",   kModhost, "--lib", kEcho,
                                             "--load",  state, "--set", prefix, option,   file};
            // The 5000-character prefix makes each new file larger than one block, so the write
            // stops part way.
            SubprocessResult r = runProgram(args);
            EXPECT_EQ(r.exitCode, 1) << limit << option << " signal " << r.signal;
            EXPECT_NE(r.err.find("modhost: cannot write " + file + ": File too large\n"), std::string::npos)
                << r.err;
            // Both files are checked after each attempt, so a write to the other file would show
            // as well.
            EXPECT_EQ(readAll(state), stateBefore) << option;
            EXPECT_EQ(readAll(face), faceBefore) << option;
            EXPECT_EQ(filesIn(dir.dir()), before) << limit << option << ": no new file is left behind";
        }
    }
}

// The state is saved through a symbolic link to a file with mode 0640.
TEST(ModhostTest, AReplacedFileKeepsItsModeAndALinkStaysALink) {
    TempFolder dir("hostapi-test");
    std::filesystem::create_directory(dir.path("real"));
    const std::string target = dir.path("real/state.json"), link = dir.path("state.json");
    writeAll(target, "old");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    // The link is relative and is resolved from its own folder.
    std::filesystem::create_symlink("real/state.json", link);
    // After the save, the link must still be a link, and only its target may hold the new content.
    SubprocessResult r = modhost({"--lib", kEcho, "--set", "prefix=new", "--save", link});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readAll(target).find("\"prefix\": \"new\""), std::string::npos) << readAll(target);
    // The target keeps its mode, and the real folder holds only state.json, so no temporary file
    // is left there.
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(filesIn(dir.path("real")), std::vector<std::string>{"state.json"});

    // A new file has the mode any new file would have under the umask.
    for (const auto& [mask, mode] : {std::pair{"022", 0644}, std::pair{"077", 0600}}) {
        // 0666 & ~022 gives 0644, and 0666 & ~077 gives 0600.
        const std::string made = dir.path(std::string("new") + mask + ".json");
        // The umask is set in a shell that then execs modhost, so only that program sees it.
        SubprocessResult r = runProgram({"/bin/sh", "-c", std::string("umask ") + mask + "; exec \"$@\"",
                                         "sh", kModhost, "--lib", kEcho, "--save", made});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms(mode)) << mask;
    }

    // Another hard link sees the new state: that file is written in place. A file with a user
    // attribute, an ACL entry or chattr flags is replaced by a new file that has them all; one
    // without an ACL, in a folder whose default ACL gives new files one, has none after.
    std::filesystem::create_directory(dir.path("acl"));
    // A default ACL on the acl folder gives new files there a named entry, a mask of rw and no
    // access for others.
    ASSERT_EQ(std::system(("setfacl -d -m u::rw,u:nobody:rw,g::r,o::-,m::rw " + dir.path("acl")).c_str()), 0);
    const std::string linked = dir.write("linked.json", "old"), other = dir.path("other.json");
    // other.json is a second hard link to linked.json.
    std::filesystem::create_hard_link(linked, other);
    const std::string noted = dir.write("noted.json", "old"), granted = dir.write("granted.json", "old");
    const std::string flagged = dir.write("flagged.json", "old"), plain = dir.write("acl/plain.json", "old");
    // User attributes, ACLs and chattr flags are each checked before use. A file system without
    // one skips the rest instead of failing.
    if (setxattr(noted.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system under " << dir.dir() << " has no user attributes";
    // setfacl -b leaves plain.json with no ACL, although its folder's default would give one.
    if (!fileSystemTakes("setfacl -m u:daemon:rw " + granted) || !fileSystemTakes("setfacl -b " + plain))
        GTEST_SKIP() << "the file system under " << dir.dir() << " has no ACLs";
    // +d sets no-dump and +A sets no-atime, checked later through FS_NODUMP_FL and FS_NOATIME_FL.
    if (!fileSystemTakes("chattr +dA " + flagged))
        GTEST_SKIP() << "the file system under " << dir.dir() << " has no chattr flags";
    const std::string acl = attribute(granted, "system.posix_acl_access");
    const int flags = inodeFlags(flagged);
    // Only the hard-linked file is expected to keep its inode. Every other file is replaced by a
    // new one, and every one keeps its owner, group and mode.
    for (const auto& [path, renamed] :
         {std::pair{linked, false}, std::pair{noted, true}, std::pair{granted, true},
          std::pair{flagged, true}, std::pair{plain, true}}) {
        const ino_t inode = inodeOf(path);
        const auto before = ownerOf(path);
        SubprocessResult r = modhost({"--lib", kEcho, "--set", "prefix=new", "--save", path});
        EXPECT_EQ(r.exitCode, 0) << path << r.err;
        EXPECT_NE(readAll(path).find("\"prefix\": \"new\""), std::string::npos) << path;
        // A new inode means a rename took place.
        EXPECT_EQ(inodeOf(path) != inode, renamed) << path;
        EXPECT_EQ(ownerOf(path), before) << path;
    }
    // The other hard link shows the new state, which only a write in place can give.
    EXPECT_EQ(readAll(other), readAll(linked));
    EXPECT_EQ(attribute(noted, "user.note"), "kept");
    EXPECT_EQ(attribute(granted, "system.posix_acl_access"), acl);
    EXPECT_EQ(inodeFlags(flagged), flags);
    // Both flags were set by +dA, and the replacement must keep both.
    EXPECT_NE(flags & FS_NODUMP_FL, 0);
    EXPECT_NE(flags & FS_NOATIME_FL, 0);
    // The replacement copies the old file's lack of an ACL, not the folder's default.
    EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "");
    // The full listing shows that no temporary file is left anywhere at this level.
    EXPECT_EQ(filesIn(dir.dir()),
              (std::vector<std::string>{"acl", "flagged.json", "granted.json", "linked.json", "new022.json",
                                        "new077.json", "noted.json", "other.json", "real", "state.json"}));

    // In a folder with a default ACL a new name gets what the shell's new file there gets: the ACL,
    // and no umask.
    SubprocessResult made =
        runProgram({"/bin/sh", "-c", "umask 022; echo x >\"$0/shell\"; exec \"$@\"", dir.path("acl"),
                    kModhost, "--lib", kEcho, "--save", dir.path("acl/new.json")});
    // The shell makes acl/shell under umask 022 as a reference for what any new file there gets.
    EXPECT_EQ(made.exitCode, 0) << made.err;
    // The default ACL takes the place of the umask. The 0666 asked for becomes owner rw, group
    // bits from the mask rw, and others none: 0660.
    EXPECT_EQ(std::get<2>(ownerOf(dir.path("acl/new.json"))), mode_t(0660));
    EXPECT_EQ(std::get<2>(ownerOf(dir.path("acl/new.json"))), std::get<2>(ownerOf(dir.path("acl/shell"))));
    // modhost's new file must carry the same access ACL as the shell's, and it must not be empty.
    EXPECT_EQ(attribute(dir.path("acl/new.json"), "system.posix_acl_access"),
              attribute(dir.path("acl/shell"), "system.posix_acl_access"));
    EXPECT_NE(attribute(dir.path("acl/new.json"), "system.posix_acl_access"), "");
}

TEST(ModhostTest, AnyNameTheFolderTakesIsSaved) {
    TempFolder dir("hostapi-test");
    // The longest name the folder allows, which must be longer than 241 for the second length to
    // add anything.
    const long longest = pathconf(dir.dir().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 241);
    for (const long length : {241L, longest}) {
        // length - 5 letters plus ".json" gives a name exactly `length` characters long.
        const std::string name = std::string(static_cast<size_t>(length) - 5, 's') + ".json";
        // The first pass makes the file, and the second replaces it. No longer temporary name fits
        // beside a name of the greatest length, yet both saves must work.
        for (const std::string prefix : {"one", "two"}) { // made, then replaced
            SubprocessResult r =
                modhost({"--lib", kEcho, "--set", "prefix=" + prefix, "--save", dir.path(name)});
            EXPECT_EQ(r.exitCode, 0) << length << r.err;
            EXPECT_NE(readAll(dir.path(name)).find("\"prefix\": \"" + prefix + "\""), std::string::npos)
                << length;
        }
        // Only the one file remains after both saves.
        EXPECT_EQ(filesIn(dir.dir()), std::vector<std::string>{name});
        std::filesystem::remove(dir.path(name));
    }
}

// Standard output is opened for appending on the log. Each name for it must write the state after
// what the log held and after the printed values, without truncating.
TEST(ModhostTest, TheProgramsOwnOutputIsWrittenThroughItsStream) {
    TempFolder dir("hostapi-test");
    const std::string log = dir.path("run.log");
    const std::string values = "twice = 2\ntext = v=1\nhalf = 0.5\n";
    const std::string state = "{\n  \"class\": \"JTestEchoObj\",\n";
    // An appended log keeps what it held and what was printed before the state.
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        // The log is rewritten for each name, so each run starts from the same two lines.
        writeAll(log, "line1\nline2\n");
        // The log is $0, so "$@" is modhost with its arguments.
        SubprocessResult r = runProgram({"/bin/sh", "-c", "exec \"$@\" >>\"$0\"", log, kModhost, "--lib",
                                         kEcho, "--int", "0=1", "--save", name});
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        const std::string text = readAll(log);
        // rfind(x, 0) == 0 tests that the text begins with x.
        EXPECT_EQ(text.rfind("line1\nline2\n" + values + state, 0), 0u) << name << "\n" << text;
        // Ending in "}\n" shows that the whole state was written.
        EXPECT_EQ(text.substr(text.size() - 2), "}\n") << name;
        // Nothing new in the folder shows that no temporary file was made for these names.
        EXPECT_EQ(filesIn(dir.dir()), std::vector<std::string>{"run.log"}) << name;
    }
    // A pipe gets the same bytes as ever.
    SubprocessResult piped =
        modhost({"--lib", kEcho, "--int", "0=1", "--save", "/dev/stdout", "--svg", "/dev/stderr"});
    // Written through a pipe, the state follows the values on standard output, and the SVG goes to
    // standard error.
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.rfind(values + state, 0), 0u) << piped.out;
    EXPECT_NE(piped.err.find("<?xml"), std::string::npos) << piped.err;

    // Any other descriptor open for writing is written through too, however the name is spelt: by a
    // link, a relative name, or a folder that leads to the descriptors (run from /dev).
    TempFolder links("hostapi-test");
    // Names that lead to descriptor 3 by other routes: an absolute link, a relative link, and a
    // link to the whole /dev/fd folder.
    std::filesystem::create_symlink("/dev/fd/3", links.path("three"));
    // The relative link is worked out from the folder that holds it.
    std::filesystem::create_symlink(std::filesystem::path("/dev/fd/3").lexically_relative(links.dir()),
                                    links.path("rel3"));
    std::filesystem::create_symlink("/dev/fd", links.path("myfds"));
    // The list also includes a doubled slash, the relative "fd/3" (the run starts in /dev), a
    // detour through "..", and the thread's own descriptor folder.
    for (const std::string& name :
         {std::string("/dev/fd/3"), std::string("/proc/self/fd/3"), links.path("three"), links.path("rel3"),
          std::string("/dev//fd/3"), links.path("myfds") + "/3", std::string("fd/3"),
          std::string("/proc/self/../self/fd/3"), std::string("/proc/thread-self/fd/3")}) {
        writeAll(log, "keep\n");
        // 3>> opens descriptor 3 for appending on the log before modhost runs.
        SubprocessResult r = runProgram({"/bin/sh", "-c", "cd /dev && exec \"$@\" 3>>\"$0\"", log, kModhost,
                                         "--lib", kEcho, "--save", name});
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        // The log must still begin with "keep", followed by the state.
        EXPECT_EQ(readAll(log).rfind("keep\n" + state, 0), 0u) << name << "\n" << readAll(log);
    }
    // The names as written are the descriptor in a PID namespace of its own, where this /proc
    // shows the program under another number, and where /proc is not mounted at all.
    // The sanitizers read their options from /proc/self/environ: the empty /proc holds that file
    // alone, so that the leak checker, which needs the real /proc, is left out.
    const std::string noProc =
        "mount -t tmpfs tmpfs /proc && mkdir /proc/self && printf "
        "'ASAN_OPTIONS=%s:detect_leaks=0\\0' \"${ASAN_OPTIONS:-}\" >/proc/self/environ && "
        "exec \"$@\"";
    for (const auto& [how, wrapper] :
         {std::pair{"own PID namespace", std::vector<std::string>{"/usr/bin/unshare", "--pid", "--fork"}},
          std::pair{"no /proc",
                    std::vector<std::string>{"/usr/bin/unshare", "-m", "/bin/sh", "-c", noProc, "sh"}}}) {
        // Both wrappers need root to make namespaces and mounts, so neither runs otherwise.
        if (geteuid() != 0)
            break;
        for (const std::string name : {"/dev/fd/3", "/proc/self/fd/3", "/proc/thread-self/fd/3"}) {
            writeAll(log, "keep\n");
            // The outer shell opens descriptor 3 before the wrapper runs, so modhost inherits it
            // through unshare.
            std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$@\" 3>>\"$0\"", log};
            args.insert(args.end(), wrapper.begin(), wrapper.end());
            args.insert(args.end(), {kModhost, "--lib", kEcho, "--save", name});
            // Each run combines one wrapper with one of three names for descriptor 3.
            SubprocessResult r = runProgram(args);
            EXPECT_EQ(r.exitCode, 0) << how << " " << name << r.err;
            EXPECT_EQ(readAll(log).rfind("keep\n" + state, 0), 0u) << how << " " << name << "\n"
                                                                   << readAll(log);
        }
    }
    // A file removed while the descriptor holds it, and a pipe to another process.
    const std::string gone = dir.path("gone");
    // bash opens the file for writing as 3 and for reading as 4, then removes its name. modhost
    // saves through /dev/fd/3, and cat then prints what the file with no name holds.
    SubprocessResult removed =
        runProgram({"/bin/bash", "-c", "exec 3>\"$0\" 4<\"$0\"; rm \"$0\"; \"$@\" >/dev/null; cat <&4", gone,
                    kModhost, "--lib", kEcho, "--save", "/dev/fd/3"});
    // The printed content must begin with the state.
    EXPECT_EQ(removed.out.rfind(state, 0), 0u) << removed.out << removed.err;
    // >(cat >&2) gives a /dev/fd name for a pipe into cat. modhost is named twice because the
    // first one becomes $0, leaving "$@" as the program and its arguments.
    SubprocessResult substituted = runProgram(
        {"/bin/bash", "-c", "\"$@\" --save >(cat >&2)", kModhost, kModhost, "--lib", kEcho, "--int", "0=1"});
    EXPECT_EQ(substituted.exitCode, 0) << substituted.err;
    EXPECT_NE(substituted.err.find(state), std::string::npos) << substituted.err;
    // Only the log remains, so neither case made a file in the folder.
    EXPECT_EQ(filesIn(dir.dir()), std::vector<std::string>{"run.log"});

    // A descriptor that is not open, or open only for reading, is found before the run.
    for (const std::string redirect : {"3>&-", "3<\"$0\""}) {
        // "3>&-" closes descriptor 3, and "3<" opens the log for reading only.
        SubprocessResult r = runProgram({"/bin/sh", "-c", "exec \"$@\" " + redirect, log, kModhost, "--lib",
                                         kEcho, "--int", "0=1", "--save", "/dev/fd/3"});
        EXPECT_EQ(r.exitCode, 1) << redirect;
        EXPECT_EQ(r.out, "") << redirect;
        // Both are refused before the run: the module starts and closes, but the --int value is
        // never printed.
        EXPECT_EQ(r.err,
                  "debug: echo started\nmodhost: cannot write /dev/fd/3: Bad file descriptor\ndebug: echo "
                  "closed\n")
            << redirect;
    }
}

// Each row closes or fills a standard stream with a redirect, then runs with --save. It expects
// status 1, exactly the given standard error, and a saved state unless the row says otherwise.
TEST(ModhostTest, AStandardStreamThatIsClosedOrCannotBeWrittenIsAFailure) {
    TempFolder dir("hostapi-test");
    const std::string state = dir.path("state.json");
    const std::string started = "debug: echo started\n", closed = "debug: echo closed\n";
    const struct {
        std::string redirect;
        std::vector<std::string> drive;
        std::string err;
        // Rows refused before the run do not save.
        bool saved = true; // false: refused before the run
    } cases[] = {
        {"<&-",
         {"--bytes", "bytes"},
         started + "modhost: reading standard input failed: Bad file descriptor\n" + closed},
        // A name for the closed standard input is not read as what holds its number.
        {"<&-",
         {"--bytes", "bytes=/dev/stdin"},
         started + "modhost: cannot open /dev/stdin: Bad file descriptor\n" + closed,
         false},
        {"<&-", {"--load", "/dev/stdin"}, "modhost: cannot open /dev/stdin: Bad file descriptor\n", false},
        {">/dev/full",
         {"--int", "0=1"},
         started + "modhost: writing standard output failed: No space left on device\n" + closed},
        {">&-",
         {"--int", "0=1"},
         started + "modhost: writing standard output failed: Bad file descriptor\n" + closed},
        {">/dev/full", {"--debug"}, "modhost: writing standard output failed: No space left on device\n"},
    };
    // The state is removed before each row, so a state that exists afterwards was written by that
    // row.
    for (const auto& c : cases) {
        std::filesystem::remove(state);
        std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$@\" " + c.redirect, "sh", kModhost,
                                         "--lib",   kEcho};
        args.insert(args.end(), c.drive.begin(), c.drive.end());
        args.insert(args.end(), {"--save", state});
        SubprocessResult r = runProgram(args);
        // The last argument that drives the run labels the row.
        EXPECT_EQ(r.exitCode, 1) << c.redirect << c.drive.back();
        EXPECT_EQ(r.err, c.err) << c.redirect << c.drive.back();
        EXPECT_EQ(std::filesystem::exists(state), c.saved) << c.redirect << c.drive.back();
    }
    // A reader that has gone ends the run quietly.
    std::filesystem::remove(state);
    // head exits after one line, so modhost's later writes find no reader. PIPESTATUS[0] passes
    // modhost's own status out, and modhost is named twice to fill $0.
    SubprocessResult r =
        runProgram({"/bin/bash", "-c", "\"$@\" | head -1; exit \"${PIPESTATUS[0]}\"", kModhost, kModhost,
                    "--lib", kEcho, "--clock", "value:1", "--save", state});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only the first value line gets through.
    EXPECT_EQ(r.out, "twice = 2\n");
    EXPECT_EQ(r.err, started + closed);
    // A reader that goes away still lets the state be saved.
    EXPECT_TRUE(std::filesystem::exists(state));
    // Gone before the first line, which --debug writes on standard output before the run.
    std::filesystem::remove(state);
    // Opening the FIFO for reading and writing as 5 lets the write-only open as 6 go through
    // without blocking. Closing 5 then leaves no reader, so modhost's standard output is a pipe
    // that nobody reads from the start.
    r = runProgram({"/bin/sh", "-c",
                    "mkfifo \"$0/gone\"; exec 5<>\"$0/gone\" 6>\"$0/gone\" 5<&-; exec \"$@\" >&6 6>&-",
                    dir.dir(), kModhost, "--lib", kEcho, "--debug", "--save", state});
    // Status 0 with nothing on standard error: a reader gone before the first --debug line ends
    // the run quietly and still saves.
    EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(state));
}

// strace records the file calls of one save. The full trace and the syncs and renames alone are
// kept apart.
TEST(ModhostTest, ASaveSyncsTheFileThenRenamesItThenSyncsItsFolder) {
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    TempFolder dir("hostapi-test");
    const std::string trace = dir.path("trace"), state = dir.write("state.json", "old");
    // The old file has mode 0640, so the new file must be given that mode itself.
    std::filesystem::permissions(state, std::filesystem::perms(0640));
    // A traced process cannot be stopped by the leak checker, which is left out here.
    SubprocessResult r =
        runProgram({"/bin/sh", "-c",
                    "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 exec strace -f -qq -e "
                    "trace=openat,fchmod,write,fsync,rename,renameat,renameat2 -o \"$0\" \"$@\"",
                    trace, kModhost, "--lib", kEcho, "--save", state});
    // When strace itself cannot trace here, its own message appears and the test is skipped.
    if (r.exitCode != 0 && r.err.find("strace:") != std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // calls keeps only the lines with fsync or rename, in the order they ran.
    std::vector<std::string> all, calls; // calls: the syncs and renames alone
    std::istringstream lines(readAll(trace));
    for (std::string line; std::getline(lines, line);) {
        all.push_back(line);
        if (line.find("fsync(") != std::string::npos || line.find("rename") != std::string::npos)
            calls.push_back(line);
    }

    // The new file is made for its owner alone and has its mode before its first byte.
    // The last new file is the one written; the first tried the folder before the run.
    auto made = all.end();
    for (auto c = all.begin(); c != all.end(); ++c)
        if (c->find("openat(") != std::string::npos && c->find("/.state.json.") != std::string::npos)
            made = c;
    ASSERT_NE(made, all.end()) << readAll(trace);
    // The file must be made exclusively, closed on exec, with mode 0600.
    EXPECT_NE(made->find("O_CREAT|O_EXCL|O_CLOEXEC, 0600) = "), std::string::npos) << *made;
    // The descriptor is the number after the last "= " of that line.
    const std::string fd = made->substr(made->rfind("= ") + 2);
    // Finds the first line from the creation onwards that contains start. Comparing the iterators
    // this gives shows which call came first.
    const auto call = [&](const std::string& start) {
        return std::find_if(made, all.end(),
                            [&](const std::string& c) { return c.find(start) != std::string::npos; });
    };
    ASSERT_NE(call("fchmod(" + fd + ", 0640)"), all.end()) << readAll(trace);
    // The mode is set before the first write to the new file.
    EXPECT_LT(call("fchmod(" + fd + ", 0640)"), call("write(" + fd + ", ")) << readAll(trace);

    // The rename whose line names the state path.
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.find("rename") != std::string::npos && c.find(state) != std::string::npos;
    });
    ASSERT_NE(renamed, calls.end()) << readAll(trace);
    ASSERT_NE(renamed, calls.begin());
    // The rename is neither first nor last, so there is a call on each side to check.
    ASSERT_NE(renamed + 1, calls.end()) << "the folder is synced after the rename\n" << readAll(trace);
    EXPECT_NE(renamed[-1].find("fsync("), std::string::npos) << readAll(trace);
    EXPECT_NE(renamed[1].find("fsync("), std::string::npos) << readAll(trace);
}

// Each run is killed at the nth call of one kind. The state must then be the whole old text or the
// whole new one, and must keep its attribute.
TEST(ModhostTest, AKillAtAnyMomentOfASaveLeavesTheOldStateOrTheNew) {
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    TempFolder dir("hostapi-test");
    const std::string state = dir.path("state.json"), expected = dir.path("expected.json");
    // The old state has a 300-character prefix, so the old and the new texts differ in length.
    ASSERT_EQ(modhost({"--lib", kEcho, "--set", "prefix=" + std::string(300, 'o'), "--save", state}).exitCode,
              0);
    ASSERT_EQ(modhost({"--lib", kEcho, "--set", "prefix=new", "--save", expected}).exitCode, 0);
    const std::string oldState = readAll(state), newState = readAll(expected);
    // What a new file renamed over it would lose, were it not carried.
    if (setxattr(state.c_str(), "user.note", "kept", 4, 0) != 0 ||
        !fileSystemTakes("setfacl -m u:daemon:rw " + state))
        GTEST_SKIP() << "the file system under " << dir.dir() << " has no user attributes or ACLs";
    // Each run is killed at the nth of one of the calls that write or replace a file, until a run
    // gets past them all. A traced process cannot be stopped by the leak checker, left out here.
    for (const std::string call : {"write", "ftruncate", "fsetxattr", "fchmod", "fsync", "rename"}) {
        // n rises until a run gets through every call of that kind, or reaches 50.
        for (int n = 1; n <= 50; ++n) {
            // The old state is put back before each run. writeAll truncates and rewrites the same
            // inode, so the attribute and the ACL stay.
            writeAll(state, oldState);
            // strace's inject sends SIGKILL at the nth call of the chosen kind.
            SubprocessResult r = runProgram(
                {"/bin/sh", "-c",
                 "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 exec strace -f -qq -o /dev/null -e inject=" +
                     call + ":signal=SIGKILL:when=" + std::to_string(n) + " \"$@\"",
                 "sh", kModhost, "--lib", kEcho, "--set", "prefix=new", "--save", state});
            if (r.exitCode != 0 && r.err.find("strace:") != std::string::npos)
                GTEST_SKIP() << "strace cannot trace here: " << r.err;
            const std::string now = readAll(state);
            // Any other content means a kill left a half-written state.
            EXPECT_TRUE(now == oldState || now == newState) << call << " " << n << ":\n" << now;
            EXPECT_EQ(attribute(state, "user.note"), "kept") << call << " " << n;
            // Status 0 means the run went past the nth call, so larger n would not reach it.
            if (r.exitCode == 0)
                break;
        }
    }
}

// Runs modhost as the user nobody over files and folders owned by root, and as root over nobody's.
TEST(ModhostTest, SavesKeepWhatAnOrdinaryUserReliesOn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run modhost as the user nobody over files of other owners";
    // The ids given to setpriv and chown for nobody and its group.
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    // shell: run through /bin/sh -c with this script before modhost.
    const auto asNobody = [](std::vector<std::string> args, const std::string& shell = "") {
        // Builds modhost first, then the optional shell in front, then setpriv in front of all, so
        // the shell runs as nobody too.
        args.insert(args.begin(), kModhost);
        if (!shell.empty())
            args.insert(args.begin(), {"/bin/sh", "-c", shell + "; exec \"$@\"", "sh"});
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        return runProgram(args);
    };
    // When nobody cannot run modhost from where it was built, the test is skipped.
    if (asNobody({"--help"}).exitCode != 0)
        GTEST_SKIP() << "the user nobody cannot run " << kModhost << " from where it was built";
    TempFolder dir("hostapi-test");
    // 0755 lets nobody pass through and read the folder.
    ASSERT_EQ(chmod(dir.dir().c_str(), 0755), 0);
    // Each folder and file is made by root, then given its owner, group and mode.
    const auto folder = [&](const std::string& name, uid_t owner, mode_t mode, gid_t group) {
        std::filesystem::create_directory(dir.path(name));
        EXPECT_EQ(chown(dir.path(name).c_str(), owner, group), 0);
        EXPECT_EQ(chmod(dir.path(name).c_str(), mode), 0);
    };
    const auto file = [&](const std::string& name, uid_t owner, mode_t mode, gid_t group) {
        const std::string path = dir.write(name, "old");
        EXPECT_EQ(chown(path.c_str(), owner, group), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    const auto link = [&](const std::string& name, const std::string& to, uid_t owner) {
        std::filesystem::create_symlink(to, dir.path(name));
        // lchown changes the link itself, not what it points to.
        EXPECT_EQ(lchown(dir.path(name).c_str(), owner, owner), 0);
        return dir.path(name);
    };
    // own belongs to nobody, so there nobody may make and rename names.
    folder("own", nobody, 0755, nogroup);
    // roots is root's, so nobody may not make names there.
    folder("roots", 0, 0755, 0);
    // sticky belongs to root, and anyone may add names, but only owners may remove or replace
    // them.
    folder("sticky", 0, 01777, 0);
    // shared is a sticky folder that belongs to nobody.
    folder("shared", nobody, 01777, nogroup);
    // grouped is root's, but group nogroup may write to it.
    folder("grouped", 0, 0775, nogroup);
    // True once the file holds a saved state.
    const auto saved = [](const std::string& path) {
        return readAll(path).find("\"class\": \"JTestEchoObj\"") != std::string::npos;
    };

    // A read-only file is refused before the run.
    const std::string readOnly = file("own/readonly.json", nobody, 0444, nogroup);
    // As nobody, a file with no write permission is refused before the run, so no value is
    // printed.
    SubprocessResult refused = asNobody({"--lib", kEcho, "--int", "0=1", "--save", readOnly});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("modhost: cannot write " + readOnly + ": Permission denied\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(readAll(readOnly), "old");

    // Written in place: a file that may be written but not replaced, and one whose owner a new file
    // could not be given (a member of the group saving another user's file). The owner is kept, and
    // the kernel drops the set-id bits of a file written by another user.
    // So is a file with a security attribute, which only root may give a new file.
    const struct {
        // inPlace rows: each file is written in place, not replaced, because nobody cannot make
        // names in roots, cannot replace root's file in sticky, and cannot give a new file in
        // grouped root as its owner.
        std::string name;
        uid_t owner;
        gid_t group;
        // after is the mode expected once the save is done.
        mode_t mode, after;
        // Set for a file with a security attribute.
        bool labelled = false;
    } inPlace[] = {{"roots/mine.json", nobody, nobody, 0666, 0666},
                   {"sticky/roots.json", 0, 0, 0666, 0666},
                   {"grouped/roots.json", 0, nogroup, 0664, 0664},
                   {"own/setid.json", 0, 0, 06676, 0676},
                   {"own/labelled.json", nobody, nogroup, 0644, 0644, true}};
    // A security attribute that cannot be set skips the test rather than failing.
    for (const auto& c : inPlace) {
        const std::string path = file(c.name, c.owner, c.mode, c.group);
        if (c.labelled && setxattr(path.c_str(), "security.note", "kept", 4, 0) != 0)
            GTEST_SKIP() << "the file system under " << dir.dir() << " has no security attributes";
        const ino_t inode = inodeOf(path);
        SubprocessResult r = asNobody({"--lib", kEcho, "--int", "0=1", "--save", path});
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err;
        EXPECT_TRUE(saved(path)) << c.name;
        // The same inode shows the write was in place.
        EXPECT_EQ(inodeOf(path), inode) << c.name;
        // The set-id file goes from 06676 to 0676, because its set-user and set-group bits are
        // cleared when another user writes it.
        EXPECT_EQ(ownerOf(path), std::make_tuple(c.owner, c.group, c.after)) << c.name;
    }
    // Each folder still holds only its one file.
    for (const std::string folder : {"roots", "sticky", "grouped"})
        EXPECT_EQ(filesIn(dir.path(folder)).size(), 1u) << folder;
    SubprocessResult r;

    // Replaced by root, another user's file keeps its owner, group and mode, and with them its ACL
    // entries, user and security attributes and chattr flags: the new file has them all.
    const std::string others = file("own/others.json", nobody, 0640, nogroup);
    // Run as root over nobody's 0640 file in nobody's folder.
    r = modhost({"--lib", kEcho, "--save", others});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(saved(others));
    // The replaced file keeps nobody as owner, nogroup as group, and mode 0640.
    EXPECT_EQ(ownerOf(others), std::make_tuple(nobody, nogroup, mode_t(0640)));
    const std::string marked = file("own/marked.json", nobody, 0640, nogroup);
    ASSERT_EQ(setxattr(marked.c_str(), "user.note", "u", 1, 0), 0);
    ASSERT_EQ(setxattr(marked.c_str(), "security.note", "s", 1, 0), 0);
    if (!fileSystemTakes("setfacl -m u:daemon:rw " + marked) || !fileSystemTakes("chattr +dA " + marked))
        GTEST_SKIP() << "the file system under " << dir.dir() << " has no ACLs or chattr flags";
    // Taken before the save: every attribute with its value, including the ACL and the security
    // one.
    const std::string attributesBefore = allAttributes(marked);
    const auto markedBefore = ownerOf(marked);
    const int flagsBefore = inodeFlags(marked);
    const ino_t markedInode = inodeOf(marked);
    r = modhost({"--lib", kEcho, "--save", marked});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(saved(marked));
    // A new inode shows the file was replaced, so everything kept must have been copied to the new
    // file.
    EXPECT_NE(inodeOf(marked), markedInode) << "replaced by a rename";
    EXPECT_EQ(ownerOf(marked), markedBefore);
    EXPECT_EQ(allAttributes(marked), attributesBefore);
    EXPECT_NE(attributesBefore.find("security.note=s\n"), std::string::npos) << attributesBefore;
    EXPECT_EQ(inodeFlags(marked), flagsBefore);
    // own holds readonly, setid, labelled, others and marked: five files, so nothing is left over.
    EXPECT_EQ(filesIn(dir.path("own")).size(), 5u) << "no new file is left";

    // In a sticky folder that anyone may write, root neither follows another user's link nor writes
    // another user's file, unless the folder's owner owns it.
    const std::string secret = file("roots/secret.json", 0, 0600, 0);
    const std::string planted = file("sticky/planted.json", nobody, 0644, nogroup);
    // As root, refused: nobody's links in root's sticky folder, nobody's plain file there, and a
    // path through nobody's link to a folder, whether named directly or through a root link that
    // leads to it.
    for (const std::string& path :
         {link("sticky/victim", secret, nobody), link("sticky/dangling", dir.path("roots/made.json"), nobody),
          planted, link("sticky/theirs", dir.path("roots"), nobody) + "/secret.json",
          link("sticky/theirs2", "theirs", 0) + "/made.json"}) {
        r = modhost({"--lib", kEcho, "--int", "0=1", "--save", path});
        EXPECT_EQ(r.exitCode, 1) << path;
        EXPECT_EQ(r.out, "") << path;
        EXPECT_NE(r.err.find("modhost: cannot write " + path + ": Permission denied\n"), std::string::npos)
            << r.err;
    }
    // root's secret and nobody's file are untouched, and no file was made through the dangling
    // link.
    EXPECT_EQ(readAll(secret), "old");
    EXPECT_EQ(readAll(planted), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.path("roots/made.json")));
    // The links that are followed: the user's own, and the folder owner's.
    r = modhost({"--lib", kEcho, "--save", link("shared/roots", secret, 0)});
    // shared belongs to nobody, and the link there belongs to root, the user running, so it is
    // followed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(saved(secret));
    // secret is written and keeps its owner, group and mode 0600.
    EXPECT_EQ(ownerOf(secret), std::make_tuple(uid_t(0), gid_t(0), mode_t(0600)));
    // As nobody, in root's sticky folder: a link owned by the folder's owner and one owned by the
    // user running are both followed.
    for (const auto& [name, owner] : {std::pair<std::string, uid_t>{"sticky/by-owner", 0},
                                      std::pair<std::string, uid_t>{"sticky/by-nobody", nobody}}) {
        // substr(7) drops "sticky/", giving own/by-owner.json and own/by-nobody.json.
        const std::string target = file("own/" + name.substr(7) + ".json", nobody, 0644, nogroup);
        r = asNobody({"--lib", kEcho, "--save", link(name, target, owner)});
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        EXPECT_TRUE(saved(target)) << name;
    }

    // A pipe that may not be written is found before the run, and so is another user's FIFO in a
    // shared folder, which would hand the state to its owner; root's own there is written.
    const std::string fifo = dir.path("roots/fifo");
    // root's FIFO with mode 0644, which nobody may not write.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const auto& [path, owner] :
         {std::pair{dir.path("sticky/nobodys"), nobody}, std::pair{dir.path("sticky/roots"), uid_t(0)}}) {
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    }
    // Opened non-blocking before the runs. A read that gives 0 means no bytes and no writer
    // remain.
    const int reader = open(dir.path("sticky/nobodys").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Both runs last 600000 ms unless refused, so their quick end shows the refusal came before
    // the run.
    for (const auto& [run, path] :
         {std::pair{asNobody({"--lib", kEcho, "--time", "600000", "--save", fifo}), fifo},
          std::pair{modhost({"--lib", kEcho, "--save", dir.path("sticky/nobodys")}),
                    dir.path("sticky/nobodys")}}) {
        EXPECT_EQ(run.exitCode, 1) << path;
        EXPECT_EQ(run.err, "debug: echo started\nmodhost: cannot write " + path +
                               ": Permission denied\ndebug: echo closed\n");
    }
    char got[16];
    // Nothing from root's run reached nobody's FIFO.
    EXPECT_EQ(read(reader, got, sizeof got), 0) << "nothing reached nobody's FIFO";
    close(reader);
    // Open before the save, so modhost's open for writing finds a reader.
    const int rootsReader = open(dir.path("sticky/roots").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    r = modhost({"--lib", kEcho, "--save", dir.path("sticky/roots")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The state is longer than 16 bytes, so a full read shows it was written.
    EXPECT_EQ(read(rootsReader, got, sizeof got), ssize_t(sizeof got)) << "root's own FIFO is written";
    close(rootsReader);

    // Written in place, a file keeps its old bytes whole when the new ones do not fit.
    const std::string limited = file("roots/limited.json", nobody, 0666, nogroup);
    // 41 bytes of old content in a file that nobody may write but not replace.
    writeAll(limited, std::string(40, 'o') + "\n");
    // The 5000-character prefix cannot fit under the one-block limit.
    r = asNobody({"--lib", kEcho, "--set", "prefix=" + std::string(5000, 'p'), "--save", limited},
                 "ulimit -f 1");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("modhost: cannot write " + limited + ": File too large\n"), std::string::npos)
        << r.err;
    // Written in place, the old bytes must be whole after the failed write, not cut short or mixed
    // with new ones.
    EXPECT_EQ(readAll(limited), std::string(40, 'o') + "\n");

    // An append-only file is refused before the run, by root as well.
    const std::string appendOnly = file("roots/append.json", 0, 0644, 0);
    if (!fileSystemTakes("chattr +a " + appendOnly))
        GTEST_SKIP() << "the file system under " << dir.dir() << " has no append-only files (chattr +a)";
    // A 600000 ms run ends at once, which shows the refusal came before the run.
    r = modhost({"--lib", kEcho, "--time", "600000", "--save", appendOnly});
    // The flag is cleared before any check, so the file can be removed even when a check fails.
    EXPECT_EQ(std::system(("chattr -a " + appendOnly).c_str()), 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "debug: echo started\nmodhost: cannot write " + appendOnly +
                         ": Operation not permitted\ndebug: echo closed\n");
    EXPECT_EQ(readAll(appendOnly), "old");

    // A folder that lets no name be removed: an existing file is written in place and a new name
    // is made directly, and nothing else is left there.
    folder("keeping", 0, 0755, 0);
    // A file made before the folder becomes append-only.
    const std::string kept = file("keeping/old.json", 0, 0644, 0);
    const ino_t keptInode = inodeOf(kept);
    // With +a on the folder, no name in it can be removed or renamed away.
    ASSERT_TRUE(fileSystemTakes("chattr +a " + dir.path("keeping")));
    SubprocessResult existing = modhost({"--lib", kEcho, "--save", kept});
    SubprocessResult made = modhost({"--lib", kEcho, "--save", dir.path("keeping/new.json")});
    const std::vector<std::string> left = filesIn(dir.path("keeping"));
    // The flag is cleared before the checks, so the folder can be removed.
    EXPECT_EQ(std::system(("chattr -a " + dir.path("keeping")).c_str()), 0);
    EXPECT_EQ(existing.exitCode, 0) << existing.err;
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(saved(kept));
    // The same inode: the existing file was written in place.
    EXPECT_EQ(inodeOf(kept), keptInode);
    EXPECT_TRUE(saved(dir.path("keeping/new.json")));
    // Only the two files, so no temporary name was made there.
    EXPECT_EQ(left, (std::vector<std::string>{"new.json", "old.json"}));
}

TEST(ModhostTest, AFileThatCannotBeReplacedNeedsRoomForOneCopy) {
    // A file mounted on its own refuses the rename, and is written in place: on a disk with room for
    // one copy of the state, the new file made for the rename is gone before room is reserved.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system";
    // The file is bind-mounted onto itself, so renaming over it fails. A tmpfs of 64k fits one
    // copy of a state with a 40000-character prefix, but not two.
    TempFolder dir("hostapi-test");
    const std::string prefix(40000, 'p');
    // unshare -m gives the mounts a namespace of their own. Status 99 means the mounts failed. The
    // file is printed before the namespace goes away, and modhost's status is passed out.
    SubprocessResult r = runProgram(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
         "mount -t tmpfs -o size=64k tmpfs \"$0\" && echo old >\"$0/s.json\" && mount --bind \"$0/s.json\" "
         "\"$0/s.json\" || exit 99; \"$@\"; status=$?; cat \"$0/s.json\"; exit $status",
         dir.dir(), kModhost, "--lib", kEcho, "--set", "prefix=" + prefix, "--save", dir.path("s.json")});
    if (r.exitCode == 99)
        GTEST_SKIP() << "a small file system cannot be mounted here: " << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The new prefix must be in the file.
    EXPECT_NE(r.out.find("\"prefix\": \"" + prefix + "\""), std::string::npos) << r.out.substr(0, 200);
}

TEST(ModhostTest, BytesFromASerialDeviceUntilItHangsUp) {
    int master = -1, slave = -1;
    termios raw{};
    cfmakeraw(&raw);
    // The terminal is raw, so bytes pass unchanged and are not echoed back.
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    // The slave's name is what modhost opens.
    const std::string device = ttyname(slave);
    // Should modhost inherit the master, closing it here would not hang up the terminal.
    fcntl(master, F_SETFD, FD_CLOEXEC); // modhost must not hold the master open
    // Raw and without echo, the bytes wait in the device until modhost reads them.
    const char text[] = "GLL";
    // The three bytes wait in the terminal until modhost reads them.
    ASSERT_EQ(write(master, text, 3), 3);
    // Closing the slave here leaves modhost's open as the only one.
    close(slave);
    // Hanging up once the bytes came through ends the run.
    SubprocessResult r = runProgram({kModhost, "--lib", kEcho, "--bytes", "1=" + device, "--baud", "9600"},
                                    "", 20000, [&](pid_t) {
                                        // Closing the master hangs up the terminal modhost reads.
                                        close(master);
                                        master = -1;
                                    });
    if (master >= 0)
        close(master);
    // A receiver that goes away is a failure, said as such; what was read is still shown.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The bytes read before the hang-up are still printed.
    EXPECT_EQ(r.out, "text = v=GLL\n");
    EXPECT_NE(r.err.find("modhost: " + device + " hung up\n"), std::string::npos) << r.err;
}

// A regular file and /dev/null are not serial devices, so --baud only gets a warning. Reaching the
// end of the file ends the run with status 0.
TEST(ModhostTest, BytesFromAFileEndTheRunNormallyAndASpeedThereIsOnlyWarnedOf) {
    TempFolder dir("hostapi-test");
    const std::string file = dir.write("bytes.txt", "GLL");
    // The file gives "GLL", and /dev/null gives nothing.
    for (const std::string& device : {file, std::string("/dev/null")}) {
        SubprocessResult r = modhost({"--lib", kEcho, "--bytes", "1=" + device, "--baud", "9600"});
        EXPECT_EQ(r.exitCode, 0) << device << r.err;
        EXPECT_EQ(r.out, device == file ? "text = v=GLL\n" : "") << device;
        EXPECT_EQ(r.err, "debug: echo started\nmodhost: --baud 9600 applies only to a serial device; " +
                             device + " is not one\n" + (device == file ? "debug: GLL\n" : "") +
                             "debug: echo closed\n");
    }
    // Without --baud there is no warning.
    SubprocessResult noSpeed = modhost({"--lib", kEcho, "--bytes", "1=" + file});
    EXPECT_EQ(noSpeed.exitCode, 0);
    EXPECT_EQ(noSpeed.err, "debug: echo started\ndebug: GLL\ndebug: echo closed\n");
}

// --set splits at the first "=", so "x=1=2" gives name x and value "1=2". --int splits at the last
// "=", and --clock at the last ":", so "a=b=-3" gives input "a=b" and -3, and "on:off:250" gives
// "on:off" and 250.
TEST(ModhostOptionsTest, ParsesFlags) {
    ModhostOptions o;
    std::string error;
    ASSERT_TRUE(ModhostOptions::parse({"--lib",   "a.so",   "--lib",   "b.so",          "--class", "C",
                                       "--set",   "x=1=2",  "--clock", "on:off:250",    "--ticks", "4",
                                       "--int",   "a=b=-3", "--bytes", "in=/dev/ttyS0", "--baud",  "19200",
                                       "--debug", "--time", "9"},
                                      o, error))
        << error;
    // Each --lib is kept, in order.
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

    // Every option written as --name=value must give the same result as the separate form.
    ModhostOptions inlined;
    ASSERT_TRUE(ModhostOptions::parse({"--lib=a.so", "--lib", "b.so", "--class=C", "--set=x=1=2",
                                       "--clock=on:off:250", "--ticks=4", "--int=a=b=-3",
                                       "--bytes=in=/dev/ttyS0", "--baud=19200", "--debug", "--time=9"},
                                      inlined, error))
        << error;
    EXPECT_EQ(inlined.libraries, o.libraries);
    EXPECT_EQ(inlined.className, o.className);
    EXPECT_EQ(inlined.properties[0].name, "x");
    EXPECT_EQ(inlined.properties[0].value, "1=2");
    EXPECT_EQ(inlined.clockInput, o.clockInput);
    EXPECT_EQ(inlined.clockMs, o.clockMs);
    EXPECT_EQ(inlined.ticks, o.ticks);
    EXPECT_EQ(inlined.integers[0].input, o.integers[0].input);
    EXPECT_EQ(inlined.integers[0].value, o.integers[0].value);
    EXPECT_EQ(inlined.bytesInput, o.bytesInput);
    EXPECT_EQ(inlined.bytesDevice, o.bytesDevice);
    EXPECT_EQ(inlined.baud, o.baud);
    EXPECT_EQ(inlined.timeMs, o.timeMs);

    // A leading + is taken by every whole number, as by reals.
    ModhostOptions plus;
    // A leading + is accepted in every whole-number field.
    ASSERT_TRUE(ModhostOptions::parse({"--lib", "a", "--clock", "on:+250", "--ticks", "+4", "--int", "a=+3",
                                       "--time", "+9", "--bytes", "in=/dev/ttyS0", "--baud", "+19200"},
                                      plus, error))
        << error;
    EXPECT_EQ(plus.clockMs, 250);
    EXPECT_EQ(plus.ticks, 4);
    EXPECT_EQ(plus.integers[0].value, 3);
    EXPECT_EQ(plus.timeMs, 9);
    EXPECT_EQ(plus.baud, 19200);

    // Refused: options missing their value or its separator, empty names, a --clock value out of
    // range or given twice, --ticks without --clock, an --int above the int range, speeds not in
    // the list, non-integer or empty numbers, a stray argument, --baud without a device, and a
    // value given to --debug.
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
        {"--lib", "a", "--bytes", "0", "--baud", "9600"},
        {"--lib", "a", "--bytes", "0=", "--baud", "9600"},
        {"--lib", "a", "--debug=yes"},
        {"--lib", "a", "--clock=0:"},
        {"--lib", "a", "--ticks="},
    };
    // o is reused, since a refused parse leaves nothing that is checked afterwards.
    for (const auto& args : bad) {
        EXPECT_FALSE(ModhostOptions::parse(args, o, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

// The exact messages. A quote or backslash in the refused text is escaped with a backslash.
TEST(ModhostOptionsTest, SaysWhatIsWrongWithAValue) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--clock", "tick:10", "--clock", "tick:10"}, "--clock may be given only once"},
        {{"--save=a", "--save=b"}, "--save may be given only once"},
        {{"--bytes", "0", "--bytes", "1"}, "--bytes may be given only once"},
        {{"--clock", "tick:86400001"}, "--clock: MS 86400001 is out of range (1 to 86400000)"},
        {{"--clock", "tick:x"}, "--clock needs INPUT:MS, not \"tick:x\""},
        {{"--time", "99999999999999999999"},
         "--time: MS 99999999999999999999 is out of range (0 to 31536000000)"},
        {{"--time", "-1"}, "--time: MS -1 is out of range (0 to 31536000000)"},
        {{"--ticks", "-1"}, "--ticks: N -1 is out of range (0 to 9223372036854775807)"},
        {{"--int", "0=2147483648"}, "--int: VALUE 2147483648 is out of range (-2147483648 to 2147483647)"},
        {{"--int", "0=1e3"}, "--int needs INPUT=VALUE with an integer VALUE, not \"0=1e3\""},
        {{"--int", "0=0x10"}, "--int needs INPUT=VALUE with an integer VALUE, not \"0=0x10\""},
        {{"--int", "0= 3"}, "--int needs INPUT=VALUE with an integer VALUE, not \"0= 3\""},
        {{"--int", "0=3 "}, "--int needs INPUT=VALUE with an integer VALUE, not \"0=3 \""},
        {{"--int", "0=+-3"}, "--int needs INPUT=VALUE with an integer VALUE, not \"0=+-3\""},
        {{"--ticks", "+"}, "--ticks needs a count, not \"+\""},
        {{"--set", "=3"}, "--set needs PROP=VALUE, not \"=3\""},
        {{"--bytes", "0", "--baud", "9600"}, "--baud needs a device given with --bytes INPUT=DEVICE"},
        {{"--baud", "9600"}, "--baud needs a device given with --bytes INPUT=DEVICE"},
        {{"--bytes", "0="}, "--bytes needs a device name"},
        {{"--bytes=bytes="}, "--bytes needs a device name"},
        {{"--debug=1"}, "--debug takes no value"},
        {{"--clock", "t\"x"}, "--clock needs INPUT:MS, not \"t\\\"x\""},
        {{"--time", "1\\2"}, "--time needs milliseconds, not \"1\\\\2\""},
        {{"--save", ""}, "--save needs a file name"},
        {{"--save="}, "--save needs a file name"},
        {{"--svg", ""}, "--svg needs a file name"},
        {{"--load", ""}, "--load needs a file name"},
        {{"--lib", ""}, "--lib needs a file name"},
    };
    // Each row starts with "--lib a", so only the option under test is at fault.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--lib", "a"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ModhostOptions o;
        std::string error;
        EXPECT_FALSE(ModhostOptions::parse(args, o, error)) << c.error;
        // The whole message is compared, not a substring.
        EXPECT_EQ(error, c.error);
    }
}

// Every speed in ByteInput::speeds is accepted with a device and is named in the usage text.
TEST(ModhostOptionsTest, TakesEverySerialSpeedAndListsIt) {
    const std::string help = ModhostOptions::usage();
    for (int speed : ByteInput::speeds) {
        ModhostOptions o;
        std::string error;
        // A device is given because --baud needs one.
        EXPECT_TRUE(ModhostOptions::parse(
            {"--lib", "a", "--bytes", "0=/dev/ttyS0", "--baud", std::to_string(speed)}, o, error))
            << error;
        EXPECT_EQ(o.baud, speed);
        EXPECT_NE(help.find(std::to_string(speed)), std::string::npos) << speed;
    }
}

} // namespace
