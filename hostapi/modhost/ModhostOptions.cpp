/*
 * Turns modhost's argument list into a ModhostOptions and holds the usage text that describes it.
 * parse walks the arguments once. It splits an inline --flag=value, checks the flag against the
 * known lists and rejects a second use of a once-only flag. It then reads each value into its
 * field: whole numbers are range-checked through readWholeNumber, and error texts are built by
 * outOfRange and quotedValue. Checks that need other flags run only after every argument has been
 * read, so a malformed argument fails the parse even when --help is present.
 */
#include "ModhostOptions.h"

#include "ByteInput.h"
#include "PropertyText.h"
#include "WholeNumber.h"

#include <climits>
#include <set>

namespace {
// Builds the range message for numbers. For example, flag --clock, what MS, text 0 and range 1 to
// 86400000 give "--clock: MS 0 is out of range (1 to 86400000)".
std::string outOfRange(const std::string& flag, const std::string& what, const std::string& text,
                       long long low, long long high) {
    return flag + ": " + what + " " + text + " is out of range (" + std::to_string(low) + " to " +
           std::to_string(high) + ")";
}

// Splits text into name and value at the first sep, or at the final one when last is set. A
// missing separator, or one at the start (an empty name), fails; an empty value is allowed and
// left for the caller to judge. With last, "clk:x:5" yields name "clk:x" and value "5", so an
// input tag may hold the separator while the number cannot.
bool split(const std::string& text, char sep, bool last, ModhostOptions::Assignment& out) {
    const size_t at = last ? text.rfind(sep) : text.find(sep);
    if (at == std::string::npos || at == 0)
        return false;
    out.name = text.substr(0, at);
    out.value = text.substr(at + 1);
    return true;
}

constexpr long long kMaxClockMs = 86400000;        // one day
// The LL suffix keeps 86400000 * 365 = 31536000000 from being worked out in int, which it would
// overflow.
constexpr long long kMaxTimeMs = 86400000LL * 365; // one year
} // namespace

const char* ModhostOptions::usage() {
    return "usage: modhost --lib PATH [--lib PATH]... [--class NAME] [options]\n"
           "\n"
           "Loads module libraries, makes one instance of a registered module class, starts it,\n"
           "drives its inputs and prints every value it announces as one line \"tag = value\".\n"
           "\n"
           "  --lib PATH            module library to load (repeatable; the same file is loaded\n"
           "                        once)\n"
           "  --class NAME          class to run (may be left out when the libraries register one)\n"
           "  --set PROP=VALUE      set a property after startup (repeatable, applied in order)\n"
           "  --load FILE           restore the instance's saved state before startup\n"
           "  --save FILE           save the instance's state on exit\n"
           "  --svg FILE            write the instance's face as SVG on exit\n"
           "  --int INPUT=VALUE     deliver an integer on an input once, at the start (repeatable)\n"
           "  --clock INPUT:MS      deliver 1 then 0 on an input every MS milliseconds\n"
           "                        (1 to 86400000)\n"
           "  --ticks N             stop after N clock periods (needs --clock)\n"
           "  --time MS             stop after MS milliseconds\n"
           "  --bytes INPUT[=DEV]   deliver raw bytes from standard input, or from device DEV,\n"
           "                        on an input; the run ends at the end of that input\n"
           "  --baud N              speed of the device given with --bytes INPUT=DEV: 1200, 2400,\n"
           "                        4800 (default), 9600, 19200, 38400, 57600, 115200 or 230400\n"
           "  --debug               print the module's debug texts on standard output\n"
           "                        (default: standard error), as \"debug: TEXT\"\n"
           "  --help                show this text\n"
           "\n"
           "An option that takes a value also takes the form --option=VALUE; all but --lib, --set\n"
           "and --int may be given once. A path without a slash, --lib included, is a file in the\n"
           "current folder; file names in --set and in a saved state are opened relative to the\n"
           "current folder. INPUT is an input's index or its tag. Numbers are decimal, with no white\n"
           "space around them; a sign, + or -, may lead. An integer property set outside the range\n"
           "it offers is handed to the module with a warning.\n"
           "The run ends on SIGTERM, on SIGINT or SIGHUP unless ignored at the start (nohup), at the\n"
           "end of the bytes input, after --ticks or --time; with none of the drivers it ends at once.\n"
           "--save and --svg replace their files only once written whole.\n"
           "Exit status: 0 on success, 1 when a library, class, file, property or input fails (a\n"
           "file property the module does not keep included: the run does not start and nothing is\n"
           "saved or drawn), a file cannot be written or the bytes device fails, 2 for a malformed\n"
           "command line.\n";
}

bool ModhostOptions::parse(const std::vector<std::string>& args, ModhostOptions& o, std::string& error) {
    static const char* const withValue[] = {"--lib",   "--class", "--set",  "--load", "--save",  "--svg",
                                            "--clock", "--ticks", "--time", "--int",  "--bytes", "--baud"};
    static const char* const repeatable[] = {"--lib", "--set", "--int"};
    // Resetting first gives every field its default (baud 4800, flags false) whatever the caller
    // passed in, so no values survive from an earlier parse.
    o = ModhostOptions();
    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::string v;
        bool inlineValue = false;
        // Only an argument starting with "--" is split, at its first '='. So "--set=a=b" becomes
        // flag "--set" with value "a=b", while "-h=x" stays whole and is refused below as unknown.
        const size_t eq = flag.find('=');
        if (flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            v = flag.substr(eq + 1);
            flag.erase(eq);
            inlineValue = true;
        }
        // These three take no value, and -h is accepted as well as --help. Each sets its flag and
        // skips the value and once-only checks, so repeating them is allowed.
        if (flag == "--help" || flag == "-h" || flag == "--debug") {
            if (inlineValue) {
                error = flag + " takes no value";
                return false;
            }
            (flag == "--debug" ? o.debugToStdout : o.help) = true;
            continue;
        }
        bool known = false;
        for (const char* f : withValue)
            known = known || flag == f;
        if (!known) {
            error = "unknown option " + flag;
            return false;
        }
        // Without an inline value, the next argument is consumed as the value whatever it looks
        // like, so "--class --lib" makes "--lib" the class name.
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = flag + " needs a value";
                return false;
            }
            v = args[++i];
        }
        bool once = true;
        for (const char* f : repeatable)
            once = once && flag != f;
        // A once-only flag is recorded in given on first use; insert reports false on the second
        // use, whatever that value would have been.
        if (once && !given.insert(flag).second) {
            error = flag + " may be given only once";
            return false;
        }
        // An empty name would be opened as nothing at all, and the save or load skipped.
        if (v.empty() && (flag == "--lib" || flag == "--load" || flag == "--save" || flag == "--svg")) {
            error = flag + " needs a file name";
            return false;
        }
        Assignment a;
        long long n = 0;
        if (flag == "--lib") {
            o.libraries.push_back(v);
        } else if (flag == "--class") {
            o.className = v;
        } else if (flag == "--set") {
            // Split at the first '=', so the value may contain '=' and may be empty: "name="
            // passes an empty value on to the property.
            if (!split(v, '=', false, a)) {
                error = "--set needs PROP=VALUE, not " + quotedValue(v);
                return false;
            }
            o.properties.push_back(a);
        } else if (flag == "--load") {
            o.loadFile = v;
        } else if (flag == "--save") {
            o.saveFile = v;
        } else if (flag == "--svg") {
            o.svgFile = v;
        } else if (flag == "--clock") {
            // Split at the last ':'. A missing ':' or an empty name is reported as malformed with
            // the whole argument quoted, since a.value is then still empty. clockMs is written
            // only when the number reads within 1 to kMaxClockMs.
            const NumberRead r = split(v, ':', true, a) ? readWholeNumber(a.value, o.clockMs, 1, kMaxClockMs)
                                                        : NumberRead::malformed;
            if (r != NumberRead::ok) {
                error = r == NumberRead::outOfRange ? outOfRange(flag, "MS", a.value, 1, kMaxClockMs)
                                                    : "--clock needs INPUT:MS, not " + quotedValue(v);
                return false;
            }
            o.clock = true;
            o.clockInput = a.name;
        } else if (flag == "--ticks") {
            // Zero ticks is accepted here, as is zero time below, since both ranges start at 0.
            const NumberRead r = readWholeNumber(v, o.ticks, 0, LLONG_MAX);
            if (r != NumberRead::ok) {
                error = r == NumberRead::outOfRange ? outOfRange(flag, "N", v, 0, LLONG_MAX)
                                                    : "--ticks needs a count, not " + quotedValue(v);
                return false;
            }
            o.ticksGiven = true;
        } else if (flag == "--time") {
            const NumberRead r = readWholeNumber(v, o.timeMs, 0, kMaxTimeMs);
            if (r != NumberRead::ok) {
                error = r == NumberRead::outOfRange ? outOfRange(flag, "MS", v, 0, kMaxTimeMs)
                                                    : "--time needs milliseconds, not " + quotedValue(v);
                return false;
            }
            o.timeGiven = true;
        } else if (flag == "--int") {
            // Reading through a long long makes a value beyond int give the out-of-range message
            // rather than a malformed one, and the bounds make the later cast exact. Splitting at
            // the last '=' leaves an empty value for "tag=", which reads as malformed.
            const NumberRead r = split(v, '=', true, a) ? readWholeNumber(a.value, n, INT_MIN, INT_MAX)
                                                        : NumberRead::malformed;
            if (r != NumberRead::ok) {
                error = r == NumberRead::outOfRange
                            ? outOfRange(flag, "VALUE", a.value, INT_MIN, INT_MAX)
                            : "--int needs INPUT=VALUE with an integer VALUE, not " + quotedValue(v);
                return false;
            }
            o.integers.push_back({a.name, static_cast<int>(n)});
        } else if (flag == "--bytes") {
            if (v.empty()) {
                error = "--bytes needs INPUT[=DEVICE]";
                return false;
            }
            o.bytes = true;
            // Split at the first '=', so a device path may itself contain '='. With no '=' the
            // whole value names the input and bytesDevice stays empty.
            if (split(v, '=', false, a)) {
                // An empty name would read standard input instead of the device meant.
                if (a.value.empty()) {
                    error = "--bytes needs a device name";
                    return false;
                }
                o.bytesInput = a.name;
                o.bytesDevice = a.value;
            } else {
                o.bytesInput = v;
            }
        } else if (flag == "--baud") {
            // Numbers that read but are not one of ByteInput's speeds, and text that does not read
            // at all, share one message.
            if (readWholeNumber(v, n, 1, INT_MAX) != NumberRead::ok ||
                !ByteInput::isSpeed(static_cast<int>(n))) {
                error =
                    "--baud needs one of the speeds 1200 to 230400 listed in --help, not " + quotedValue(v);
                return false;
            }
            o.baud = static_cast<int>(n);
            o.baudGiven = true;
        }
    }
    // Help wins over the combination checks below, though not over errors in single arguments
    // already met.
    if (o.help)
        return true;
    // These checks need the whole line, since the flags may come in any order, e.g. --ticks before
    // --clock.
    if (o.libraries.empty()) {
        error = "no --lib given";
        return false;
    }
    if (o.ticksGiven && !o.clock) {
        error = "--ticks needs --clock";
        return false;
    }
    if (o.baudGiven && o.bytesDevice.empty()) {
        error = "--baud needs a device given with --bytes INPUT=DEVICE";
        return false;
    }
    return true;
}
