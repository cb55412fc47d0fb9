// zelltest: sends each line typed on standard input to the renderer's command port.
#include "RendererClient.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int rendererPort = 3503;

bool isStopWord(const char* line) {
    return std::strncmp(line, "quit", 4) == 0 || std::strncmp(line, "bye", 3) == 0 ||
           std::strncmp(line, "exit", 4) == 0;
}
} // namespace

int main(int argc, char** argv) {
    std::printf("Usage: zelltest [<ip> (default is 127.0.0.1)]\n");
    const char* address = argc == 2 ? argv[1] : "127.0.0.1";
    std::printf("Attempting connection to %s port %d\n", address, rendererPort);
    std::fflush(stdout);

    RendererClient client(address, rendererPort);
    if (!client.connect()) {
        std::printf("Could not connect to renderer.\n");
        return 1; // a script must be able to see the failure
    }
    std::printf("..connected\n> ");
    std::fflush(stdout);

    char line[1000];
    // A longer line arrives in pieces of at most 998 characters, each handled on its own.
    while (std::fgets(line, 999, stdin) != nullptr) {
        if (isStopWord(line)) {
            break;
        }
        client.send(line, std::strlen(line));
        std::printf("> ");
        std::fflush(stdout);
    }
    return 0;
}
