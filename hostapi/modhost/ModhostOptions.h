#pragma once

#include <string>
#include <vector>

// The command line of modhost.
struct ModhostOptions {
    struct Assignment {
        std::string name; // property name or input (index or tag)
        std::string value;
    };
    struct IntegerInput {
        std::string input; // index or tag
        int value = 0;
    };

    std::vector<std::string> libraries;
    std::string className;
    std::vector<Assignment> properties;
    std::string loadFile;
    std::string saveFile;
    std::string svgFile;
    bool clock = false;
    std::string clockInput;
    long long clockMs = 0;
    bool ticksGiven = false;
    long long ticks = 0;
    bool timeGiven = false;
    long long timeMs = 0;
    std::vector<IntegerInput> integers;
    bool bytes = false;
    std::string bytesInput;
    std::string bytesDevice; // empty: standard input
    int baud = 4800;
    bool baudGiven = false;
    bool debugToStdout = false;
    bool help = false;

    // Fills options from the arguments (without the program name). False with a reason in error for
    // an unknown flag, a missing or malformed value, or flags that do not go together.
    static bool parse(const std::vector<std::string>& args, ModhostOptions& options, std::string& error);
    static const char* usage();
};
