#pragma once

#include <climits>
#include <string>
#include <sys/stat.h>

// What a name given for writing stands for, and whether it may be written there at all.
namespace saveTarget {

struct Target {
    bool descriptor = false; // one of the program's open descriptors, fd, open for writing
    int fd = -1;
    std::string path;   // otherwise the file the name leads to once its links are followed,
    std::string folder; // the folder it is in,
    std::string base;   // and its name there
    bool exists = false;
    struct stat st {};         // the file there, when it exists
    size_t longest = NAME_MAX; // the longest name its folder takes
    bool keepsNames = false;   // a folder that lets no name in it be removed or renamed (chattr +a)
};

// False with the system's reason in error when the name may not be written.
bool find(const std::string& name, Target& target, std::string& error);

// False with the reason in error when the name leads to one of the program's descriptors that
// can be neither read nor written (a standard stream that was closed when the program started).
bool mayRead(const std::string& name, std::string& error);

// The folder a path is in ("." for a bare name) and its last name.
void splitPath(const std::string& path, std::string& folder, std::string& name);
std::string inFolder(const std::string& folder, const std::string& name);

} // namespace saveTarget
