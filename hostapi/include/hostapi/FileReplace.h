#pragma once

#include <string>

// Writing a file that may replace an earlier one. The bytes go to a new file in the same folder,
// made for its owner alone and given the old file's owner, group and permission bits before its
// first byte and its inode flags (chattr) while empty; once the last byte is written it is given
// the old file's extended attributes (ACL entries, user attributes, security labels, file
// capabilities), loses any its folder gave it, and all of it is read back. It is renamed over the
// old one only once it has all of that and is complete and synced, so a failed write (a full disk,
// a file-size limit) leaves the old file as it was. A new name is made as the kernel makes any new
// file (the umask, or the folder's default ACL). A symbolic link is written through and stays a
// link. A read-only, append-only or immutable file is refused (root writes a read-only file, as it
// does with open), and so is a socket. In a sticky folder that anyone may write (/tmp), another
// user's link, at any step of the name, is not followed and another user's file or FIFO is not
// written, unless the folder's owner owns it. Written in place instead, which is not atomic: a
// device or a pipe; a second hard link; a file whose owner, group, mode, attributes or flags a new
// file cannot be given; and a file that may be written but not replaced (its folder takes no new
// file, or lets no name be removed, where a new name is made directly). Room for the new bytes is
// reserved first where the file system can. A name that leads to one of the program's open
// descriptors (/dev/stdout, /dev/fd/3, a link to /dev/fd, ...) is written through that descriptor,
// so a log it is appended to keeps what it holds.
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

// While one lives, a write gives up with "Interrupted system call" once fd can be read (a stop
// signal's pipe): one not begun is not begun, a wait for a pipe, FIFO or device to take bytes ends
// (what went in stays sent), and a new file is not renamed into place. A regular file written in
// place is written whole once begun, so that it holds the old state or the new.
class StopOn {
  public:
    explicit StopOn(int fd);
    ~StopOn();
    StopOn(const StopOn&) = delete;
    StopOn& operator=(const StopOn&) = delete;

  private:
    int before_;
};

} // namespace fileReplace
