#include "Modhost.h"

#include "ByteInput.h"
#include "JPrintObj.h"
#include "JSourceObj.h"
#include "PropertyText.h"

#include <hostapi/FileReplace.h>
#include <hostapi/JComponent.h>
#include <hostapi/JDictionary.h>
#include <hostapi/JFileProperty.h>
#include <hostapi/JIntegerProperty.h>
#include <hostapi/JModuleHost.h>
#include <hostapi/JModuleLibrary.h>
#include <hostapi/JOutputStream.h>
#include <hostapi/JValue.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int signalWriteFd = -1;

extern "C" void onStopSignal(int sig) {
    const int saved = errno;
    if (signalWriteFd >= 0) {
        const char c = static_cast<char>(sig);
        [[maybe_unused]] ssize_t n = write(signalWriteFd, &c, 1);
    }
    errno = saved;
}

} // namespace

// SIGINT, SIGTERM and SIGHUP write their number into a pipe, whose read end is readable for the run
// loop and then for the saves; they are unblocked, as a parent's blocked mask is inherited. A SIGINT
// or SIGHUP ignored at the start (nohup, a background job) stays ignored. Restores everything on
// exit.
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
        catchUnlessIgnored(SIGINT, sa, oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
        catchUnlessIgnored(SIGHUP, sa, oldHup_);
        sigset_t stops;
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, sig);
        sigprocmask(SIG_UNBLOCK, &stops, &oldMask_);
    }
    ~StopSignals() {
        if (fds_[0] < 0)
            return;
        sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGHUP, &oldHup_, nullptr);
        signalWriteFd = -1;
        close(fds_[0]);
        close(fds_[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return fds_[0]; }
    // Forgets the signals caught so far: one that ended the run does not stop the saves.
    void forget() {
        char c[64];
        while (fds_[0] >= 0 && read(fds_[0], c, sizeof c) > 0) {
        }
    }
    // The first signal caught since forget, or 0.
    int caught() {
        unsigned char c = 0;
        return fds_[0] >= 0 && read(fds_[0], &c, 1) == 1 ? c : 0;
    }

  private:
    static void catchUnlessIgnored(int sig, const struct sigaction& sa, struct sigaction& old) {
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            return;
        sigaction(sig, &sa, &old);
    }

    int fds_[2] = {-1, -1};
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
    sigset_t oldMask_{};
};

namespace {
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

// The value of every file property, by name.
std::map<std::string, std::string> fileNames(JModuleObj& m) {
    std::map<std::string, std::string> names;
    JArray list = m.getProperties();
    for (int i = 0; i < list.size(); ++i)
        if (auto* p = dynamic_cast<JFileProperty*>(list.elementAt(i)))
            names.emplace(p->getName().str(), p->value.str());
    return names;
}

// Why a module may have refused a file, as far as can be told from outside it.
std::string whyNotLoaded(const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return std::string("cannot be reached: ") + std::strerror(errno);
        return !file.empty() && file[0] == '/'
                   ? "does not exist"
                   : "does not exist (names are opened relative to the current folder)";
    }
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (access(file.c_str(), R_OK) != 0)
        return "is not readable";
    return "was not loaded by the module";
}

std::string inputList(JModuleObj& m) {
    std::vector<std::string> names;
    for (int i = 0; i < m.inputCount && i < 64; ++i)
        names.push_back(std::to_string(i) + " \"" + escapeText(trimmedTag(m.inputTag(i))) + "\"");
    return joined(names);
}

// The reason the first debug line that could not be written failed, or 0; debug texts may come
// from a module's own thread.
std::atomic<int> debugWriteError{0};

// Routes debug texts to the chosen stream for the life of the run.
class DebugRoute {
  public:
    explicit DebugRoute(std::FILE* to) {
        debugWriteError = 0;
        JComponent::setDebugSink([to](const std::string& text) {
            const std::string line = "debug: " + escapeText(text) + "\n";
            if (std::fwrite(line.data(), 1, line.size(), to) != line.size() || std::fflush(to) != 0) {
                int none = 0;
                debugWriteError.compare_exchange_strong(none, errno != 0 ? errno : EIO);
            }
        });
    }
    ~DebugRoute() { JComponent::setDebugSink(nullptr); }
    DebugRoute(const DebugRoute&) = delete;
    DebugRoute& operator=(const DebugRoute&) = delete;
};

constexpr int kFaceMargin = 20;

using Clock = std::chrono::steady_clock;

// Whole milliseconds from now to t, rounded up; 0 once t has passed.
int msUntil(Clock::time_point now, Clock::time_point t) {
    const long long ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
    return ms < 0 ? 0 : (ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
}
} // namespace

int Modhost::run(const ModhostOptions& options, std::FILE* out, std::FILE* err) {
    DebugRoute debugRoute(options.debugToStdout ? out : err);
    Modhost m(options, out, err);
    if (!m.loadLibraries() || !m.makeInstance() || !m.applyProperties() || !m.connectDrivers() ||
        !m.outputsWritable())
        return 1;
    StopSignals signals; // also while the outputs are written; gone before the module closes
    const bool driven = m.drive(signals.fd());
    signals.forget();
    const bool written = m.writeOutputs(signals);
    if (m.stoppedBy_ != 0)
        return 128 + m.stoppedBy_;
    return driven && written ? 0 : 1;
}

Modhost::Modhost(const ModhostOptions& options, std::FILE* out, std::FILE* err)
    : o_(options), out_(out), err_(err) {}

void Modhost::message(const std::string& text) {
    const std::string line = "modhost: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

bool Modhost::loadLibraries() {
    std::vector<std::pair<dev_t, ino_t>> loaded;
    for (const std::string& lib : o_.libraries) {
        // dlopen would search the library path for a bare name; here it is a file in the current
        // folder, as for every other file option.
        const std::string path = lib.find('/') == std::string::npos ? "./" + lib : lib;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            // A second dlopen of the same file registers nothing: load it once.
            const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
            if (std::find(loaded.begin(), loaded.end(), id) != loaded.end()) {
                message("library " + lib + " was given before; loaded once");
                continue;
            }
            loaded.push_back(id);
        }
        std::vector<std::string> added;
        std::string error;
        if (!JModuleLibrary::load(path, added, error)) {
            message("cannot load library " + lib + ": " + error);
            return false;
        }
        if (added.empty()) {
            message("library " + lib + " registers no module class");
            return false;
        }
        classes_.insert(classes_.end(), added.begin(), added.end());
    }
    className_ = o_.className;
    if (className_.empty() && classes_.size() != 1) {
        message("the libraries register several classes (" + joined(classes_) + "); choose one with --class");
        return false;
    }
    if (className_.empty())
        className_ = classes_.front();
    return true;
}

bool Modhost::makeInstance() {
    std::string error;
    module_ = host_.create(className_, error);
    if (!module_) {
        message(error + " (registered: " + joined(classes_) + ")");
        return false;
    }
    if (!o_.loadFile.empty()) {
        JDictionary saved;
        std::string savedClass;
        if (!fileReplace::mayRead(o_.loadFile, error)) {
            message("cannot open " + o_.loadFile + ": " + error);
            return false;
        }
        if (!saved.readFile(o_.loadFile, savedClass, error)) {
            message(error);
            return false;
        }
        if (savedClass != className_) {
            message(o_.loadFile + " holds the state of " + savedClass + ", not of " + className_);
            return false;
        }
        module_->readContent(saved);
        // A value the module could not read would be saved back as its default without a word.
        JOutputStream readBack;
        module_->writeContent(readBack);
        saved.checkKept(readBack);
        if (!saved.wrongKinds().empty()) {
            for (const auto& w : saved.wrongKinds())
                message(o_.loadFile + ": key \"" + escapeText(w.key) + "\" holds " + escapeText(w.found) +
                        (w.range.empty() ? "" : ", out of range,") + " where " + className_ + " reads " +
                        w.wanted + (w.range.empty() ? "" : " (" + w.range + ")"));
            return false;
        }
    }
    const std::map<std::string, std::string> restored = fileNames(*module_);
    host_.startup(*module_);
    if (o_.loadFile.empty())
        return true;
    // A file named in the state that the start could not load is gone from the module; running on,
    // and saving, would lose the name without a word. A --set of that property mends it, and its
    // file is checked instead.
    bool ok = true;
    for (const auto& [name, file] : fileNames(*module_)) {
        const auto before = restored.find(name);
        const std::string& property = name;
        const bool mended = std::any_of(o_.properties.begin(), o_.properties.end(),
                                        [&property](const auto& a) { return a.name == property; });
        if (before != restored.end() && !before->second.empty() && before->second != file && !mended) {
            fileNotKept(name, before->second, " named in " + o_.loadFile);
            ok = false;
        }
    }
    return ok;
}

void Modhost::fileNotKept(const std::string& property, const std::string& file, const std::string& where) {
    message("property " + property + ": file " + quotedValue(file) + where + " " + whyNotLoaded(file));
}

bool Modhost::applyProperties() {
    for (const auto& a : o_.properties) {
        JArray list = module_->getProperties();
        std::vector<std::string> names;
        JProperty* property = findProperty(list, a.name, names);
        if (!property) {
            message(className_ + " has no property " + a.name + " (properties: " + joined(names) + ")");
            return false;
        }
        std::string error;
        if (!setPropertyFromText(*property, a.value, error)) {
            message(error);
            return false;
        }
        // The range is the editor's advice; the module decides what it takes.
        if (auto* p = dynamic_cast<JIntegerProperty*>(property);
            p && p->lower <= p->upper && (p->value < p->lower || p->value > p->upper))
            message("property " + a.name + ": " + a.value + " is outside the range " +
                    std::to_string(p->lower) + " to " + std::to_string(p->upper) +
                    " it offers; handed to the module as it is");
        if (!module_->updateProperty(*property)) {
            message("property " + a.name + " was not applied");
            return false;
        }
        // A module may take the property and keep another value. A file it did not load would leave
        // it running on nothing, so that stops the run; another value is only worth a warning.
        JArray after = module_->getProperties();
        JProperty* held = findProperty(after, a.name, names);
        const std::string heldText = held ? propertyValueText(*held) : std::string();
        if (!held || heldText == propertyValueText(*property))
            continue;
        if (dynamic_cast<JFileProperty*>(property)) {
            fileNotKept(a.name, a.value, "");
            return false;
        }
        message("property " + a.name + " kept \"" + heldText + "\"");
    }
    return true;
}

int Modhost::sourceOutputFor(const std::string& which, bool bytes) {
    const int input = findInput(*module_, which);
    if (input < 0) {
        message(className_ + " has no input " + which + " (inputs: " + inputList(*module_) + ")");
        return -1;
    }
    const auto it = sourceOutputs_.find(input);
    if (it == sourceOutputs_.end()) {
        bytesOutputs_.push_back(bytes);
        return sourceOutputs_[input] = static_cast<int>(bytesOutputs_.size()) - 1;
    }
    if (bytesOutputs_[it->second] != bytes) {
        message("input " + which + " cannot take both bytes and integers");
        return -1;
    }
    return it->second;
}

bool Modhost::connectDrivers() {
    for (const auto& a : o_.integers) {
        const int k = sourceOutputFor(a.input, false);
        if (k < 0)
            return false;
        integers_.emplace_back(k, a.value);
    }
    // Both are looked up before giving up, so a wrong clock input and a wrong bytes input are both
    // reported.
    if (o_.clock)
        clockOutput_ = sourceOutputFor(o_.clockInput, false);
    if (o_.bytes)
        bytesOutput_ = sourceOutputFor(o_.bytesInput, true);
    if ((o_.clock && clockOutput_ < 0) || (o_.bytes && bytesOutput_ < 0))
        return false;

    source_ = static_cast<JSourceObj*>(host_.adopt(std::make_unique<JSourceObj>(bytesOutputs_)));
    for (const auto& [input, k] : sourceOutputs_)
        if (!host_.link(*source_, k, *module_, input)) {
            message("input " + std::to_string(input) + " of " + className_ + " refuses a link");
            return false;
        }
    printer_ = static_cast<JPrintObj*>(host_.adopt(std::make_unique<JPrintObj>(module_->outputCount, out_)));
    for (int k = 0; k < module_->outputCount; ++k)
        host_.link(*module_, k, *printer_, k);

    if (!o_.bytes)
        return true;
    if (o_.bytesDevice.empty())
        return bytesIn_.openStdin();
    std::string error;
    if (!fileReplace::mayRead(o_.bytesDevice, error)) {
        message("cannot open " + o_.bytesDevice + ": " + error);
        return false;
    }
    if (!bytesIn_.openDevice(o_.bytesDevice, o_.baud, error)) {
        message(error);
        return false;
    }
    if (o_.baudGiven && !bytesIn_.isTerminal())
        message("--baud " + std::to_string(o_.baud) + " applies only to a serial device; " + o_.bytesDevice +
                " is not one");
    return true;
}

bool Modhost::drive(int stopFd) {
    for (const auto& [k, v] : integers_)
        source_->sendInteger(k, v);

    const auto start = Clock::now();
    const auto period = std::chrono::milliseconds(o_.clockMs);
    const auto deadline = start + std::chrono::milliseconds(o_.timeMs);
    long long ticksDone = 0;
    const bool clockOn = o_.clock && !(o_.ticksGiven && o_.ticks == 0);
    const bool bytesOn = o_.bytes;
    const bool running = clockOn || bytesOn || o_.timeGiven;
    while (running && outputError() == 0) {
        auto now = Clock::now();
        const auto nextTick = start + period * (ticksDone + 1);
        int waitMs = clockOn ? msUntil(now, nextTick) : -1;
        if (o_.timeGiven)
            waitMs = waitMs < 0 ? msUntil(now, deadline) : std::min(waitMs, msUntil(now, deadline));
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {bytesIn_.fd(), POLLIN, 0}};
        const int n = poll(fds, bytesOn ? 2 : 1, waitMs);
        if (n < 0 && errno != EINTR) {
            message(std::string("waiting for input failed: ") + std::strerror(errno));
            return false;
        }
        if (n > 0 && (fds[0].revents & POLLIN))
            break;
        if (n > 0 && bytesOn && fds[1].revents) {
            std::string chunk, error;
            const ByteInput::Result r = bytesIn_.read(chunk, error);
            if (r == ByteInput::Result::data)
                source_->sendBytes(bytesOutput_, chunk);
            else if (r == ByteInput::Result::end)
                break; // end of input ends the run
            else if (r == ByteInput::Result::failed) {
                message(error);
                return false;
            }
        }
        now = Clock::now();
        if (clockOn && now >= nextTick) {
            source_->sendInteger(clockOutput_, 1);
            source_->sendInteger(clockOutput_, 0);
            ++ticksDone;
            if (o_.ticksGiven && ticksDone >= o_.ticks)
                break;
        }
        if (o_.timeGiven && now >= deadline)
            break;
    }
    // A reader that has gone (modhost ... | head) ends the run quietly; any other write error on
    // standard output means the values were not delivered.
    const int failed = outputError();
    if (failed != 0 && failed != EPIPE) {
        message(std::string("writing standard output failed: ") + std::strerror(failed));
        return false;
    }
    return true;
}

int Modhost::outputError() const {
    if (printer_->error() != 0)
        return printer_->error();
    return o_.debugToStdout ? debugWriteError.load() : 0;
}

bool Modhost::outputsWritable() {
    // Found out now rather than after a run that may be long, or ended with Ctrl+C.
    bool ok = true;
    for (const std::string* file : {&o_.svgFile, &o_.saveFile}) {
        std::string error;
        if (!file->empty() && !fileReplace::check(*file, error)) {
            message("cannot write " + *file + ": " + error);
            ok = false;
        }
    }
    return ok;
}

bool Modhost::writeOutputs(StopSignals& signals) {
    // A file named /dev/stdout or /dev/stderr is written through the stream, after what was printed.
    std::fflush(out_);
    std::fflush(err_);
    // A save that waits on a reader that does not read would otherwise outlast every stop signal.
    const fileReplace::StopOn stop(signals.fd());
    bool ok = true;
    std::string error;
    const auto failed = [&](const std::string& file) {
        if (stoppedBy_ == 0)
            stoppedBy_ = signals.caught();
        if (stoppedBy_ != 0)
            message(file + " was not saved: stopped by SIG" + sigabbrev_np(stoppedBy_));
        else
            message("cannot write " + file + ": " + error);
        ok = false;
    };
    if (!o_.svgFile.empty()) {
        JGraphics g;
        JRegion all;
        module_->paint(g, kFaceMargin - module_->x, kFaceMargin - module_->y, all, 1.0);
        const JRect face = module_->getIExtent(0, 0, 1.0);
        if (!g.writeSVG(o_.svgFile, face.width + 2 * kFaceMargin, face.height + 2 * kFaceMargin, error))
            failed(o_.svgFile);
    }
    if (!o_.saveFile.empty()) {
        JOutputStream state;
        module_->writeContent(state);
        if (stoppedBy_ != 0 || !state.writeFile(o_.saveFile, className_, error))
            failed(o_.saveFile); // a stop ends every save still to come
    }
    return ok;
}
