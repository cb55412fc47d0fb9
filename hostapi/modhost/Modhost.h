#pragma once

#include "ByteInput.h"
#include "ModhostOptions.h"

#include <hostapi/JModuleHost.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class JPrintObj;
class JSourceObj;
class StopSignals;

// The module host program: loads the libraries, makes and starts the instance, applies the
// settings, drives the inputs, prints every announced output on out and reports problems on err.
class Modhost {
  public:
    // Returns the exit status (0 success, 1 failure, 128 + a stop signal that ended a save).
    static int run(const ModhostOptions& options, std::FILE* out, std::FILE* err);

  private:
    Modhost(const ModhostOptions& options, std::FILE* out, std::FILE* err);

    // Each step reports its failure on err and returns false.
    bool loadLibraries();
    bool makeInstance();
    bool applyProperties();
    bool connectDrivers();
    // The source output that drives input `which`, made on first use; -1 when there is none.
    int sourceOutputFor(const std::string& which, bool bytes);
    // Delivers the integers, then the clock and the bytes until stopFd is readable (a signal), the
    // bytes end, the last tick or the time; false when waiting or the byte device failed, or the
    // values could not be written.
    bool drive(int stopFd);
    // The reason the first write of a value or debug line to standard output failed, or 0.
    int outputError() const;
    // Whether the face and the saved state can be written where they are to go.
    bool outputsWritable();
    // The face and the saved state; false when one cannot be written. A stop signal caught while
    // they are written ends the write under way and those after it, and is kept in stoppedBy_.
    bool writeOutputs(StopSignals& signals);
    void message(const std::string& text);
    // Reports a file property whose file the module did not keep, and why where that shows.
    void fileNotKept(const std::string& property, const std::string& file, const std::string& where);

    const ModhostOptions& o_;
    std::FILE* out_;
    std::FILE* err_;
    std::vector<std::string> classes_;
    std::string className_;
    JModuleHost host_;
    JModuleObj* module_ = nullptr;
    std::map<int, int> sourceOutputs_;          // driven input -> source output
    std::vector<bool> bytesOutputs_;            // per source output: bytes (or integers)
    std::vector<std::pair<int, int>> integers_; // source output, value
    int clockOutput_ = -1;
    int bytesOutput_ = -1;
    JSourceObj* source_ = nullptr;
    JPrintObj* printer_ = nullptr;
    ByteInput bytesIn_;
    int stoppedBy_ = 0; // the signal that stopped the saves
};
