// The modhost command line from arbitrary bytes (arguments separated by zero bytes).
#include "ModhostOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    ModhostOptions options;
    std::string error;
    ModhostOptions::parse(args, options, error);
    return 0;
}
