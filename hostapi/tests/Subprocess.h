#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs a program to completion with the given standard input, collecting its output. A program
// still running after timeoutMs is killed (status then reports the signal).
struct SubprocessResult {
    int exitCode = -1; // -1 when it did not exit normally
    int signal = 0;
    std::string out;
    std::string err;
};

// onFirstOutput is called with the program's process id once its standard output has received
// something.
SubprocessResult runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                            int timeoutMs = 20000, std::function<void(pid_t)> onFirstOutput = nullptr);
