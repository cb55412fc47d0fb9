#include "SocketStartup.h"

namespace {
bool socketsStarted = false;
}

int startWinsock() {
    // POSIX sockets need no start-up call; the flag keeps the "start once per process" order.
    if (!socketsStarted) {
        socketsStarted = true;
    }
    return 0;
}
