#include "qs_krn_switcher.h"

#include "QS_OLog.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_socket_layer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read of a file line: at most 255 characters, up to and including a line break.
constexpr int lineBufferSize = 256;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// True when `fd` is open on the file that `st` describes.
bool isFile(int fd, const struct stat& st) {
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

// Opens `path` for reading when it is a regular file, and opens nothing else. Only a descriptor
// that merely names the file (O_PATH) is made first: opening a FIFO for reading would let a writer
// waiting on it through, to die of SIGPIPE when it is closed, and opening a serial device raises
// its DTR line. A regular file is then opened as any program opens it, without O_NONBLOCK, so that
// a lease that another program holds on it is waited for.
File openRegularFile(const char* path) {
    if (!path) {
        return nullptr;
    }
    const int named = ::open(path, O_PATH | O_CLOEXEC);
    if (named < 0) {
        return nullptr;
    }
    struct stat st {};
    int fd = -1;
    if (::fstat(named, &st) == 0 && S_ISREG(st.st_mode)) {
        // Reopening through /proc reaches the very file that was checked, whatever the name leads
        // to by now. Without /proc (a bare chroot) files still load: the name is opened once more
        // and kept only when it still leads to the checked file, so only a rename in between could
        // make that open reach something else.
        const std::string reopen = "/proc/self/fd/" + std::to_string(named);
        fd = ::open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0 && !isFile(fd, st)) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::close(named);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
    if (fd >= 0 && !file) {
        ::close(fd);
    }
    return File(file);
}

// One read of a file line into `line`: at most 255 characters, up to and including its end, which
// is a CR, an LF or a CR LF. False at the end of the file.
bool readLine(std::FILE* file, char (&line)[lineBufferSize]) {
    int n = 0;
    while (n < lineBufferSize - 1) {
        const int c = std::getc(file);
        if (c == EOF) {
            break;
        }
        line[n++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            if (n < lineBufferSize - 1) {
                const int following = std::getc(file);
                if (following == '\n') {
                    line[n++] = '\n';
                } else if (following != EOF) {
                    std::ungetc(following, file);
                }
            }
            break;
        }
    }
    line[n] = '\0';
    return n > 0;
}

// Seconds to whole milliseconds, sign dropped. Values that do not fit saturate; NaN gives 0.
std::int32_t toWholeMs(double seconds) {
    const double ms = std::fabs(seconds * 1000.0);
    if (std::isnan(ms)) {
        return 0;
    }
    if (ms >= 2147483647.0) {
        return INT_MAX;
    }
    return static_cast<std::int32_t>(ms);
}

} // namespace

qs_krn_switcher::qs_krn_switcher(int maxPacketSize_, int bufferSize_)
    : maxPacketSize(maxPacketSize_), bufferSize(bufferSize_) {
    (void)qs_socket_layer::startWinsock();
    QS_LOG("switcher created, packet size %d, buffer size %d", maxPacketSize, bufferSize);
}

qs_krn_switcher::~qs_krn_switcher() {
    unloadPortFile();
    unloadNodeFile();
    QS_LOG("switcher destroyed");
}

bool qs_krn_switcher::loadNodeFile(const char* path) {
    if (nodeFileLoaded_) {
        unloadNodeFile();
    }
    File file = openRegularFile(path);
    if (!file) {
        QS_LOG("node file %s cannot be opened", path ? path : "");
        return false;
    }
    qs_krn_nodeHandler* last = nullptr;
    std::uint32_t loaded = 0;
    std::int32_t largestId = 0;
    char line[lineBufferSize];
    while (readLine(file.get(), line)) {
        char idText[lineBufferSize];
        char name[lineBufferSize] = "";
        if (std::sscanf(line, "%255s%255s", idText, name) < 1 || idText[0] == '#') {
            continue;
        }
        const int id = qs_readDecimal(idText);
        if (id > maxNodeId) {
            continue;
        }
        // A negative id gives a node in its slot that no datagram can reach (the id table has
        // no entries below 0).
        auto* node = new (std::nothrow) qs_krn_nodeHandler(name, id);
        if (!node) {
            continue;
        }
        node->mediumMs = mediumMs;
        node->badMs = badMs;
        node->prev = last;
        if (last) {
            last->next = node;
        } else {
            nodeList = node;
        }
        last = node;
        ++loaded;
        if (id > largestId) {
            largestId = id;
        }
        QS_LOG("node %d (%s) loaded", id, name);
    }
    file.reset();
    if (loaded == 0) {
        return false;
    }
    count = loaded;
    maxId = largestId;
    nia = std::make_unique<qs_krn_nodeHandler*[]>(count);
    mia = std::make_unique<qs_krn_nodeHandler*[]>(static_cast<std::size_t>(maxId) + 1);
    std::uint32_t slot = 0;
    for (qs_krn_nodeHandler* node = nodeList; node; node = node->next) {
        nia[slot++] = node;
        // A repeated id keeps its slot, but datagrams with that id reach only the first node
        // that has it, so one id always reaches one record.
        if (node->id >= 0 && !mia[node->id]) {
            mia[node->id] = node;
        }
    }
    nodeFileLoaded_ = true;
    return true;
}

bool qs_krn_switcher::unloadNodeFile() {
    if (!nodeFileLoaded_) {
        return true;
    }
    stopAllPorts();
    qs_krn_nodeHandler* node = nodeList;
    while (node) {
        qs_krn_nodeHandler* following = node->next;
        delete node;
        node = following;
    }
    nodeList = nullptr;
    count = 0;
    maxId = 0;
    nia.reset();
    mia.reset();
    nodeFileLoaded_ = false;
    return true;
}

bool qs_krn_switcher::loadPortFile(const char* path) {
    if (portFileLoaded_) {
        unloadPortFile();
    }
    File file = openRegularFile(path);
    if (!file) {
        QS_LOG("port file %s cannot be opened", path ? path : "");
        return false;
    }
    qs_krn_portHandler* last = nullptr;
    std::uint32_t loaded = 0;
    char line[lineBufferSize];
    while (readLine(file.get(), line)) {
        char label[lineBufferSize];
        char group[lineBufferSize];
        char portText[lineBufferSize];
        if (std::sscanf(line, "%255s%255s%255s", label, group, portText) < 3 || label[0] == '#') {
            continue;
        }
        auto* port = new (std::nothrow)
            qs_krn_portHandler(label, group, qs_readDecimal(portText), maxPacketSize, bufferSize, this);
        if (!port) {
            continue;
        }
        port->prev = last;
        if (last) {
            last->next = port;
        } else {
            portList = port;
        }
        last = port;
        ++loaded;
        QS_LOG("port %s loaded", label);
    }
    file.reset();
    if (loaded == 0) {
        return false;
    }
    portCount = loaded;
    ports = std::make_unique<qs_krn_portHandler*[]>(portCount);
    std::uint32_t i = 0;
    for (qs_krn_portHandler* port = portList; port; port = port->next) {
        ports[i++] = port;
    }
    portFileLoaded_ = true;
    return true;
}

bool qs_krn_switcher::unloadPortFile() {
    if (!portFileLoaded_) {
        return true;
    }
    stopAllPorts();
    qs_krn_portHandler* port = portList;
    while (port) {
        qs_krn_portHandler* following = port->next;
        delete port;
        port = following;
    }
    portList = nullptr;
    portCount = 0;
    ports.reset();
    portFileLoaded_ = false;
    return true;
}

qs_krn_nodeHandler* qs_krn_switcher::nodeAt(unsigned slot) const {
    return slot < count ? nia[slot] : nullptr;
}

int qs_krn_switcher::nodeIdAt(unsigned slot) const {
    return slot < count ? nia[slot]->id : 0;
}

void qs_krn_switcher::clearUpdated(unsigned slot) {
    if (slot < count) {
        nia[slot]->updated = false;
    }
}

qs_krn_nodeHandler* qs_krn_switcher::nodeById(int id) const {
    if (!nodeFileLoaded_ || id < 0 || id > maxId) {
        return nullptr;
    }
    return mia[id];
}

void qs_krn_switcher::serviceAllPorts() {
    for (std::uint32_t i = 0; i < portCount; ++i) {
        ports[i]->service();
    }
}

void qs_krn_switcher::run() {
    for (std::uint32_t i = 0; i < portCount; ++i) {
        ports[i]->run();
    }
}

void qs_krn_switcher::stopAllPorts() {
    for (std::uint32_t i = 0; i < portCount; ++i) {
        ports[i]->stop();
    }
}

void qs_krn_switcher::setThresholds(double mediumSeconds, double badSeconds) {
    mediumMs = toWholeMs(mediumSeconds);
    badMs = toWholeMs(badSeconds);
    for (std::uint32_t i = 0; i < count; ++i) {
        nia[i]->mediumMs = mediumMs;
        nia[i]->badMs = badMs;
    }
}
