// zelltest: sends each line typed on standard input to the renderer's command port.
#include "RendererClient.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {
constexpr int rendererPort = 3503;

// Reads one line, or its next piece of at most `max` characters, into buffer with the newline
// when it fits, and terminates it; the number of characters read, 0 at end of input. The count
// covers a zero byte in the line and whatever follows it.
std::size_t readPiece(char* buffer, std::size_t max) {
    std::size_t count = 0;
    while (count < max) {
        const int c = std::getc(stdin);
        if (c == EOF)
            break;
        buffer[count++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[count] = '\0';
    return count;
}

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
    for (std::size_t length; (length = readPiece(line, 998)) > 0;) {
        if (isStopWord(line)) {
            break;
        }
        client.send(line, length);
        std::printf("> ");
        std::fflush(stdout);
    }
    return 0;
}
