#include "qs_krn_switcher.h"

#include "QS_OLog.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_socket_layer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read of a file line: at most 255 characters, up to and including a line break.
constexpr int lineBufferSize = 256;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading when it is a regular file. The open does not wait, so that a FIFO
// without a writer cannot hold up the load, and nothing but a regular file is read: a FIFO, a
// device such as /dev/zero or a folder would hang or never end.
File openRegularFile(const char* path) {
    if (!path) {
        return nullptr;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        file = ::fdopen(fd, "r");
    }
    if (!file) {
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
