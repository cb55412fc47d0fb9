#include "ModhostOptions.h"

#include "ByteInput.h"

#include <charconv>
#include <climits>

namespace {
bool toNumber(const std::string& text, long long low, long long high, long long& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto res = std::from_chars(first, last, out);
    return res.ec == std::errc() && res.ptr == last && !text.empty() && out >= low && out <= high;
}

bool split(const std::string& text, char sep, bool last, ModhostOptions::Assignment& out) {
    const size_t at = last ? text.rfind(sep) : text.find(sep);
    if (at == std::string::npos || at == 0)
        return false;
    out.name = text.substr(0, at);
    out.value = text.substr(at + 1);
    return true;
}
} // namespace

const char* ModhostOptions::usage() {
    return "usage: modhost --lib PATH [--lib PATH]... [--class NAME] [options]\n"
           "\n"
           "Loads module libraries, makes one instance of a registered module class, starts it,\n"
           "drives its inputs and prints every value it announces as one line \"tag = value\".\n"
           "\n"
           "  --lib PATH            module library to load (repeatable)\n"
           "  --class NAME          class to run (may be left out when the libraries register one)\n"
           "  --set PROP=VALUE      set a property after startup (repeatable, applied in order)\n"
           "  --load FILE           restore the instance's saved state before startup\n"
           "  --save FILE           save the instance's state on exit\n"
           "  --svg FILE            write the instance's face as SVG on exit\n"
           "  --int INPUT=VALUE     deliver an integer on an input once, at the start (repeatable)\n"
           "  --clock INPUT:MS      deliver 1 then 0 on an input every MS milliseconds (MS >= 1)\n"
           "  --ticks N             stop after N clock periods (needs --clock)\n"
           "  --time MS             stop after MS milliseconds\n"
           "  --bytes INPUT[=DEV]   deliver raw bytes from standard input, or from device DEV,\n"
           "                        on an input; the run ends at the end of that input\n"
           "  --baud N              speed of a serial device given with --bytes: 1200, 2400,\n"
           "                        4800 (default), 9600, 19200, 38400, 57600, 115200 or 230400\n"
           "  --debug               print the module's debug texts on standard output\n"
           "                        (default: standard error), as \"debug: TEXT\"\n"
           "  --help                show this text\n"
           "\n"
           "INPUT is an input's index or its tag. The run ends on SIGINT or SIGTERM, at the end of\n"
           "the bytes input, after --ticks or --time; with none of the drivers it ends at once.\n"
           "Exit status: 0 on success, 1 when a library, class, file, property or input fails,\n"
           "2 for a malformed command line.\n";
}

bool ModhostOptions::parse(const std::vector<std::string>& args, ModhostOptions& o, std::string& error) {
    o = ModhostOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            o.help = true;
            continue;
        }
        if (flag == "--debug") {
            o.debugToStdout = true;
            continue;
        }
        static const char* const withValue[] = {"--lib",  "--class", "--set",   "--load",
                                                "--save", "--svg",   "--clock", "--ticks",
                                                "--time", "--int",   "--bytes", "--baud"};
        bool known = false;
        for (const char* f : withValue)
            known = known || flag == f;
        if (!known) {
            error = "unknown option " + flag;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = flag + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        Assignment a;
        if (flag == "--lib") {
            o.libraries.push_back(v);
        } else if (flag == "--class") {
            o.className = v;
        } else if (flag == "--set") {
            if (!split(v, '=', false, a)) {
                error = "--set needs PROP=VALUE, not " + v;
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
            if (o.clock || !split(v, ':', true, a) || !toNumber(a.value, 1, 86400000, o.clockMs)) {
                error = "--clock needs INPUT:MS once, MS from 1 to 86400000, not " + v;
                return false;
            }
            o.clock = true;
            o.clockInput = a.name;
        } else if (flag == "--ticks") {
            if (!toNumber(v, 0, LLONG_MAX, o.ticks)) {
                error = "--ticks needs a count, not " + v;
                return false;
            }
            o.ticksGiven = true;
        } else if (flag == "--time") {
            if (!toNumber(v, 0, 86400000LL * 365, o.timeMs)) {
                error = "--time needs milliseconds, not " + v;
                return false;
            }
            o.timeGiven = true;
        } else if (flag == "--int") {
            long long n = 0;
            if (!split(v, '=', true, a) || !toNumber(a.value, INT_MIN, INT_MAX, n)) {
                error = "--int needs INPUT=VALUE with an integer VALUE, not " + v;
                return false;
            }
            o.integers.push_back({a.name, static_cast<int>(n)});
        } else if (flag == "--bytes") {
            if (o.bytes || v.empty()) {
                error = "--bytes needs INPUT[=DEVICE] once";
                return false;
            }
            o.bytes = true;
            if (split(v, '=', false, a)) {
                o.bytesInput = a.name;
                o.bytesDevice = a.value;
            } else {
                o.bytesInput = v;
            }
        } else if (flag == "--baud") {
            long long b = 0;
            if (!toNumber(v, 1, 4000000, b) || !ByteInput::isSpeed(static_cast<int>(b))) {
                error = "--baud needs one of the speeds 1200 to 230400 listed in --help, not " + v;
                return false;
            }
            o.baud = static_cast<int>(b);
        }
    }
    if (o.help)
        return true;
    if (o.libraries.empty()) {
        error = "no --lib given";
        return false;
    }
    if (o.ticksGiven && !o.clock) {
        error = "--ticks needs --clock";
        return false;
    }
    return true;
}
