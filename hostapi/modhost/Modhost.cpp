#include "Modhost.h"

#include "ByteInput.h"
#include "JPrintObj.h"
#include "JSourceObj.h"
#include "PropertyText.h"

#include <hostapi/JComponent.h>
#include <hostapi/JDictionary.h>
#include <hostapi/JModuleHost.h>
#include <hostapi/JModuleLibrary.h>
#include <hostapi/JOutputStream.h>
#include <hostapi/JValue.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace {
int signalWriteFd = -1;

extern "C" void onStopSignal(int) {
    const int saved = errno;
    if (signalWriteFd >= 0) {
        const char c = 's';
        [[maybe_unused]] ssize_t n = write(signalWriteFd, &c, 1);
    }
    errno = saved;
}

// SIGINT and SIGTERM make the read end of a pipe readable for the run loop; SIGPIPE is ignored so
// that a closed standard output ends the run instead of the process. Restores everything on exit.
class StopSignals {
  public:
    StopSignals() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_[0] = fds_[1] = -1;
            return;
        }
        signalWriteFd = fds_[1];
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~StopSignals() {
        if (fds_[0] < 0)
            return;
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
        signalWriteFd = -1;
        close(fds_[0]);
        close(fds_[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return fds_[0]; }

  private:
    int fds_[2] = {-1, -1};
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldPipe_ {};
};

std::string trimmedTag(JString tag) {
    std::string t = tag.str();
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    return t;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : ", ") + n;
    return s.empty() ? "none" : s;
}

// The index of an input given by index or by tag, or -1.
int findInput(JModuleObj& m, const std::string& which) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(which.c_str(), &end, 10);
    if (!which.empty() && end == which.c_str() + which.size() && errno == 0 && n >= 0 && n < m.inputCount)
        return static_cast<int>(n);
    for (int i = 0; i < m.inputCount; ++i)
        if (trimmedTag(m.inputTag(i)) == which)
            return i;
    return -1;
}

// The property of that name in list, or null; names receives every property's name.
JProperty* findProperty(JArray& list, const std::string& name, std::vector<std::string>& names) {
    JProperty* found = nullptr;
    names.clear();
    for (int i = 0; i < list.size(); ++i)
        if (auto* p = dynamic_cast<JProperty*>(list.elementAt(i))) {
            names.push_back(p->getName().str());
            if (!found && p->getName().str() == name)
                found = p;
        }
    return found;
}

std::string inputList(JModuleObj& m) {
    std::vector<std::string> names;
    for (int i = 0; i < m.inputCount && i < 64; ++i)
        names.push_back(std::to_string(i) + " \"" + escapeText(trimmedTag(m.inputTag(i))) + "\"");
    return joined(names);
}

void message(std::FILE* err, const std::string& text) {
    const std::string line = "modhost: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

// Routes debug texts to the chosen stream for the life of the run.
class DebugRoute {
  public:
    explicit DebugRoute(std::FILE* to) {
        JComponent::setDebugSink([to](const std::string& text) {
            const std::string line = "debug: " + escapeText(text) + "\n";
            std::fwrite(line.data(), 1, line.size(), to);
            std::fflush(to);
        });
    }
    ~DebugRoute() { JComponent::setDebugSink(nullptr); }
    DebugRoute(const DebugRoute&) = delete;
    DebugRoute& operator=(const DebugRoute&) = delete;
};

constexpr int kFaceMargin = 20;
} // namespace

int Modhost::run(const ModhostOptions& o, std::FILE* out, std::FILE* err) {
    DebugRoute debugRoute(o.debugToStdout ? out : err);

    std::vector<std::string> classes;
    for (const std::string& lib : o.libraries) {
        std::vector<std::string> added;
        std::string error;
        if (!JModuleLibrary::load(lib, added, error)) {
            message(err, "cannot load library " + lib + ": " + error);
            return 1;
        }
        if (added.empty()) {
            message(err, "library " + lib + " registers no module class");
            return 1;
        }
        classes.insert(classes.end(), added.begin(), added.end());
    }
    std::string className = o.className;
    if (className.empty()) {
        if (classes.size() != 1) {
            message(err, "the libraries register several classes (" + joined(classes) +
                             "); choose one with --class");
            return 1;
        }
        className = classes.front();
    }

    int status = 0;
    JModuleHost host;
    std::string error;
    JModuleObj* m = host.create(className, error);
    if (!m) {
        message(err, error + " (registered: " + joined(classes) + ")");
        return 1;
    }

    if (!o.loadFile.empty()) {
        JDictionary saved;
        std::string savedClass;
        if (!saved.readFile(o.loadFile, savedClass, error)) {
            message(err, error);
            return 1;
        }
        if (savedClass != className) {
            message(err, o.loadFile + " holds the state of " + savedClass + ", not of " + className);
            return 1;
        }
        m->readContent(saved);
    }
    host.startup(*m);

    for (const auto& a : o.properties) {
        JArray list = m->getProperties();
        std::vector<std::string> names;
        JProperty* property = findProperty(list, a.name, names);
        if (!property) {
            message(err, className + " has no property " + a.name + " (properties: " + joined(names) + ")");
            return 1;
        }
        if (!setPropertyFromText(*property, a.value, error)) {
            message(err, error);
            return 1;
        }
        if (!m->updateProperty(*property)) {
            message(err, "property " + a.name + " was not applied");
            return 1;
        }
        // A module may take the property and keep another value (a file that does not load keeps
        // the earlier name); say so, or a typo in a file name goes unnoticed.
        JArray after = m->getProperties();
        JProperty* held = findProperty(after, a.name, names);
        const std::string heldText = held ? propertyValueText(*held) : std::string();
        if (held && heldText != propertyValueText(*property))
            message(err, "property " + a.name + " kept \"" + heldText + "\"");
    }

    // One source output per driven input.
    std::map<int, int> sourceOutput;
    std::vector<bool> kinds;
    auto drive = [&](const std::string& which, bool bytes) -> int {
        const int input = findInput(*m, which);
        if (input < 0) {
            message(err, className + " has no input " + which + " (inputs: " + inputList(*m) + ")");
            return -1;
        }
        auto it = sourceOutput.find(input);
        if (it != sourceOutput.end()) {
            if (kinds[it->second] != bytes) {
                message(err, "input " + which + " cannot take both bytes and integers");
                return -1;
            }
            return it->second;
        }
        kinds.push_back(bytes);
        sourceOutput[input] = static_cast<int>(kinds.size()) - 1;
        return sourceOutput[input];
    };
    std::vector<std::pair<int, int>> integers;
    for (const auto& a : o.integers) {
        const int k = drive(a.name, false);
        if (k < 0)
            return 1;
        integers.emplace_back(k, static_cast<int>(std::strtol(a.value.c_str(), nullptr, 10)));
    }
    const int clockOut = o.clock ? drive(o.clockInput, false) : -1;
    const int bytesOut = o.bytes ? drive(o.bytesInput, true) : -1;
    if ((o.clock && clockOut < 0) || (o.bytes && bytesOut < 0))
        return 1;

    auto* source = static_cast<JSourceObj*>(host.adopt(std::make_unique<JSourceObj>(kinds)));
    for (const auto& [input, k] : sourceOutput)
        if (!host.link(*source, k, *m, input)) {
            message(err, "input " + std::to_string(input) + " of " + className + " refuses a link");
            return 1;
        }
    auto* printer = static_cast<JPrintObj*>(host.adopt(std::make_unique<JPrintObj>(m->outputCount, out)));
    for (int k = 0; k < m->outputCount; ++k)
        host.link(*m, k, *printer, k);

    ByteInput bytesIn;
    if (o.bytes) {
        if (o.bytesDevice.empty()) {
            bytesIn.openStdin();
        } else if (!bytesIn.openDevice(o.bytesDevice, o.baud, error)) {
            message(err, error);
            return 1;
        }
    }

    StopSignals signals;
    for (const auto& [k, v] : integers)
        source->sendInteger(k, v);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto period = std::chrono::milliseconds(o.clockMs);
    const auto deadline = start + std::chrono::milliseconds(o.timeMs);
    long long ticksDone = 0;
    bool clockOn = o.clock && !(o.ticksGiven && o.ticks == 0);
    bool bytesOn = o.bytes;
    bool running = clockOn || bytesOn || o.timeGiven;
    while (running && printer->good()) {
        auto now = Clock::now();
        long long waitMs = -1;
        auto until = [&](Clock::time_point t) {
            const long long ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
            const long long w = ms < 0 ? 0 : (ms > INT_MAX ? INT_MAX : ms);
            waitMs = waitMs < 0 ? w : std::min(waitMs, w);
        };
        const auto nextTick = start + period * (ticksDone + 1);
        if (clockOn)
            until(nextTick);
        if (o.timeGiven)
            until(deadline);
        pollfd fds[2] = {{signals.fd(), POLLIN, 0}, {bytesIn.fd(), POLLIN, 0}};
        const int n = poll(fds, bytesOn ? 2 : 1, static_cast<int>(waitMs));
        if (n < 0 && errno != EINTR) {
            message(err, std::string("waiting for input failed: ") + std::strerror(errno));
            status = 1;
            break;
        }
        if (n > 0 && (fds[0].revents & POLLIN))
            break;
        if (n > 0 && bytesOn && fds[1].revents) {
            std::string chunk;
            const ByteInput::Result r = bytesIn.read(chunk);
            if (r == ByteInput::Result::data)
                source->sendBytes(bytesOut, chunk);
            else if (r == ByteInput::Result::end)
                break; // end of input ends the run
        }
        now = Clock::now();
        if (clockOn && now >= nextTick) {
            source->sendInteger(clockOut, 1);
            source->sendInteger(clockOut, 0);
            ++ticksDone;
            if (o.ticksGiven && ticksDone >= o.ticks)
                break;
        }
        if (o.timeGiven && now >= deadline)
            break;
    }

    if (!o.svgFile.empty()) {
        JGraphics g;
        JRegion all;
        m->paint(g, kFaceMargin - m->x, kFaceMargin - m->y, all, 1.0);
        const JRect face = m->getIExtent(0, 0, 1.0);
        if (!g.writeSVG(o.svgFile, face.width + 2 * kFaceMargin, face.height + 2 * kFaceMargin)) {
            message(err, "cannot write " + o.svgFile);
            status = 1;
        }
    }
    if (!o.saveFile.empty()) {
        JOutputStream state;
        m->writeContent(state);
        if (!state.writeFile(o.saveFile, className)) {
            message(err, "cannot write " + o.saveFile);
            status = 1;
        }
    }
    return status;
}
