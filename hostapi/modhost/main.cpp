#include "Modhost.h"
#include "ModhostOptions.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with "File too large", said as such, instead of ending
    // the program before it can say anything or clean up.
    std::signal(SIGXFSZ, SIG_IGN);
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
