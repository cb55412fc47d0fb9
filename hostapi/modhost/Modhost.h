#pragma once

#include "ModhostOptions.h"

#include <cstdio>

// The module host program: loads the libraries, makes and starts the instance, applies the
// settings, drives the inputs, prints every announced output on out and reports problems on err.
class Modhost {
  public:
    // Returns the exit status (0 success, 1 failure).
    static int run(const ModhostOptions& options, std::FILE* out, std::FILE* err);
};
