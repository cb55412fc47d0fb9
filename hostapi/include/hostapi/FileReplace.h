#pragma once

#include <string>

// Writing a file that may replace an earlier one. Where nothing is lost by it, the bytes go to a
// new file in the same folder, made for its owner alone and given the old file's owner, group and
// permission bits before its first byte; it is renamed over the old one only once it is complete
// and synced, so a failed write (a full disk, a file-size limit) leaves the old file as it was. A
// new name is made as the kernel makes any new file (the umask, or the folder's default ACL). A
// symbolic link is written through and stays a link. A read-only, append-only or immutable file
// is refused (root writes a read-only file, as it does with open). In a sticky folder that anyone
// may write (/tmp), another user's link is not followed and another user's file or FIFO is not
// written, unless the folder's owner owns it. Written in place instead: a device or a pipe, as
// there is nothing there to lose; a file the program may write but not replace (its folder takes
// no new file); and a file whose replacement would lose what it has: another hard link, an
// extended attribute (ACL entries, file capabilities, labels), an owner or group the new file
// cannot be given, or a new file that gets more than it had (a folder's default ACL). Room for the
// new bytes is reserved first where the file system can, so only where it cannot can a failed
// write there leave the file cut. A name that leads to one of the program's open descriptors
// (/dev/stdout, /dev/fd/3, a link to /dev/fd, ...) is written through that descriptor, so a log it
// is appended to keeps what it holds.
namespace fileReplace {

// False with the system's reason in error (such as "No space left on device").
bool write(const std::string& path, const std::string& bytes, std::string& error);

// Whether write could go ahead now, tried by making and removing a new file beside the target
// where it would be replaced: false with the reason in error when the folder does not exist or
// cannot take a new file, the file there cannot be opened for writing, a descriptor named is not
// open for writing, or a link, file or FIFO is another user's in a shared folder.
bool check(const std::string& path, std::string& error);

// False with "Bad file descriptor" in error when a name to read leads to a standard stream that
// was closed when the program started; any other name is left to its open.
bool mayRead(const std::string& path, std::string& error);

} // namespace fileReplace
