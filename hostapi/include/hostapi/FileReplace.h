#pragma once

#include <string>

// Writing a file that may replace an earlier one: the bytes go to a new file in the same folder,
// made for its owner alone and given the old file's owner, group and permission bits (where the
// program may set them) before its first byte; it is renamed over the old one only once it is
// complete and synced, so a failed write (a full disk, a file-size limit) leaves the old file as
// it was. A symbolic link is written through and stays a link. A read-only file is refused (root
// writes it, as it does with open). In a sticky folder that anyone may write (/tmp), another
// user's link is not followed and another user's file is not written, unless the folder's owner
// owns it. Written in place instead: a device or a pipe, as there is nothing there to lose, and a
// file the program may write but not replace (its folder takes no new file, or it is another
// user's file in a sticky folder); room for the new bytes is reserved first where the file system
// can, so only where it cannot can a failed write there leave the file cut. A name for one of the
// program's open descriptors (/dev/stdout, /dev/fd/3, /proc/self/fd/2, ...) is written through
// that descriptor, so a log it is appended to keeps what it holds.
namespace fileReplace {

// False with the system's reason in error (such as "No space left on device").
bool write(const std::string& path, const std::string& bytes, std::string& error);

// Whether write could go ahead now, tried by making and removing a new file beside the target:
// false with the reason in error when the folder does not exist or cannot take a new file, the
// file there is read-only, a descriptor named is not open for writing, or a link or file is
// another user's in a shared folder.
bool check(const std::string& path, std::string& error);

} // namespace fileReplace
