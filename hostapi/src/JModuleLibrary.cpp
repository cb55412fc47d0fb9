/*
 * Loads a shared library and reports the registry names that were not there before the load.
 */
#include "hostapi/JModuleLibrary.h"

#include "hostapi/JRegistry.h"

#include <algorithm>
#include <dlfcn.h>

bool JModuleLibrary::load(const std::string& path, std::vector<std::string>& added, std::string& error) {
    added.clear();
    const std::vector<std::string> before = JRegistry::instance().names();
    // Clears any earlier message so that a failure below reports this load's reason.
    dlerror();
    // Never closed: the registered prototypes and every instance made from them run its code.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        // When dlerror gives nothing, a message naming the path is used instead.
        error = reason ? reason : "cannot load " + path;
        return false;
    }
    for (const std::string& name : JRegistry::instance().names())
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    return true;
}
