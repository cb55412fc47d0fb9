#include "Modhost.h"
#include "ModhostOptions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// A standard input, output or error that was closed keeps its number: the signal pipe, a library
// or a device opened later would otherwise take it, and be read or written as that stream. What
// holds the number can be neither read nor written, so using the stream fails as for a closed one.
void holdClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int held = open("/dev/null", O_PATH | O_CLOEXEC);
        if (held > fd) {
            dup3(held, fd, O_CLOEXEC);
            close(held);
        }
    }
}
} // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    // Past a file-size limit a write fails with "File too large", said as such, instead of ending
    // the program before it can say anything or clean up.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that has gone makes a write fail with EPIPE, which the run takes as its quiet end,
    // instead of ending the program before the state is saved; from the first output to the exit.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    ModhostOptions options;
    std::string error;
    if (!ModhostOptions::parse(args, options, error)) {
        std::fprintf(stderr, "modhost: %s\ntry modhost --help\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ModhostOptions::usage(), stdout);
        return 0;
    }
    return Modhost::run(options, stdout, stderr);
}
