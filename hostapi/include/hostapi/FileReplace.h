#pragma once

#include <string>

// Writing a file that may replace an earlier one: the bytes go to a new file in the same folder,
// which is renamed over the old one only once it is complete, so a failed write (a full disk, a
// file-size limit) leaves the old file as it was. A symbolic link is written through and stays a
// link; the replaced file keeps its permission bits. A name that is a device or a pipe is written
// in place, as there is nothing there to lose.
namespace fileReplace {

// False with the system's reason in error (such as "No space left on device").
bool write(const std::string& path, const std::string& bytes, std::string& error);

// Whether write could make its new file beside path now: false with the reason in error when the
// folder does not exist or cannot take a new file.
bool check(const std::string& path, std::string& error);

} // namespace fileReplace
