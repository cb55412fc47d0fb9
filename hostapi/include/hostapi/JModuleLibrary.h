#pragma once

#include <string>
#include <vector>

// Loads a module library by path. Loading runs the library's static initializers, which register
// its classes. The library stays loaded for the rest of the process.
class JModuleLibrary {
  public:
    // True when the library loaded; `added` then receives the class names it registered (possibly
    // none). False with the loader's reason in error otherwise.
    static bool load(const std::string& path, std::vector<std::string>& added, std::string& error);
};
