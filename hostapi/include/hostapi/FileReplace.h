#pragma once

#include <string>

// Writing a file that may replace an earlier one: the bytes go to a new file in the same folder,
// which is renamed over the old one only once it is complete and synced, so a failed write (a full
// disk, a file-size limit) leaves the old file as it was. A symbolic link is written through and
// stays a link; the replaced file keeps its owner and group where the program may set them, and
// its permission bits. A read-only file is refused. Written in place instead: a device or a pipe,
// as there is nothing there to lose, and a file the program may write but not replace (its folder
// takes no new file, or it is another user's file in a sticky folder); a failed write there can
// leave the file cut. A name for the program's own standard output or error (/dev/stdout,
// /dev/fd/2, ...) is written through that stream, so a log it is appended to keeps what it holds.
namespace fileReplace {

// False with the system's reason in error (such as "No space left on device").
bool write(const std::string& path, const std::string& bytes, std::string& error);

// Whether write could go ahead now: false with the reason in error when the folder does not exist
// or cannot take a new file, or the file there is read-only.
bool check(const std::string& path, std::string& error);

} // namespace fileReplace
