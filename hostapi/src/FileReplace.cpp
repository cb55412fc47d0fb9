#include "hostapi/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string reason(int error) {
    return std::strerror(error);
}

// The folder a path is in ("." for a bare name) and its last name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether text is a descriptor's number as /proc writes it (no sign, no leading zero); fd is set to
// it, or to -1 for a number too large for any descriptor.
bool descriptorNumber(const std::string& text, int& fd) {
    if (text.empty() || text.size() > 12 || (text.size() > 1 && text[0] == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long long n = std::stoll(text);
    fd = n > INT_MAX ? -1 : static_cast<int>(n);
    return true;
}

// Whether name stands for one of this program's open descriptors (set in fd), as /dev/stdout and
// /dev/fd/3 do. Opened anew, such a name would reopen what the descriptor leads to: it would cut a
// log the descriptor appends to, make a file named after a deleted one, or fail for a pipe. So it is
// written through the descriptor, as a redirection to it (>&3) would be.
bool descriptorNamed(const std::string& name, int& fd) {
    for (const auto& [stream, number] : {std::pair{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}})
        if (name == stream) {
            fd = number;
            return true;
        }
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& folder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"), own})
        if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0)
            return descriptorNumber(name.substr(folder.size()), fd);
    return false;
}

// In a sticky folder that anyone may write (such as /tmp), another user's link or file is taken
// only when the folder's owner owns it, whatever the machine's fs.protected_symlinks and
// fs.protected_regular: a link planted there could send the save to any file this user may write,
// and a planted file would hand the state to its owner.
bool mayTakeFrom(const std::string& folder, uid_t owner, std::string& error) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || (st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) ||
        owner == geteuid() || owner == st.st_uid)
        return true;
    error = reason(EACCES);
    return false;
}

// The text of a symbolic link, read whole however long it has grown since it was looked at.
bool readLink(const std::string& link, size_t sizeHint, std::string& to, std::string& error) {
    for (size_t size = std::max<size_t>(sizeHint, 255) + 1; size <= 1u << 20; size *= 2) {
        to.assign(size, '\0');
        const ssize_t n = readlink(link.c_str(), to.data(), to.size());
        if (n < 0) {
            error = reason(errno);
            return false;
        }
        if (static_cast<size_t>(n) < size) {
            to.resize(static_cast<size_t>(n));
            return true;
        }
    }
    error = reason(ENAMETOOLONG);
    return false;
}

// What a path stands for once its symbolic links are followed: one of the program's descriptors
// (descriptor true, fd set), or a file, which need not exist yet; false with the reason when the
// links cannot, or may not, be followed.
bool destination(const std::string& path, std::string& target, bool& descriptor, int& fd,
                 std::string& error) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        if ((descriptor = descriptorNamed(target, fd)))
            return true;
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return true; // a new file, or a link to one
            error = reason(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        std::string folder, name, to;
        splitPath(target, folder, name);
        if (!mayTakeFrom(folder, st.st_uid, error) ||
            !readLink(target, static_cast<size_t>(st.st_size > 0 ? st.st_size : 0), to, error))
            return false;
        target = !to.empty() && to[0] == '/' ? to : inFolder(folder, to);
    }
    error = reason(ELOOP);
    return false;
}

// The longest name the folder takes.
size_t nameMax(const std::string& folder) {
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

// The process's file mode creation mask, read without changing it where the system tells it.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        unsigned mask = 0;
        if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// How a write of a path goes:
// - descriptor: through one of the program's open descriptors;
// - inPlace: over what is there, for a device or pipe (nothing to replace, no folder to use), or a
//   file the program may write but not replace;
// - beside: by a new file beside the file that the path stands for once its links are followed,
//   renamed over it once written whole.
enum class Way { descriptor, inPlace, beside };

// A plan for writing a path. A new file made beside the target is removed with the plan unless it
// has been renamed over the target.
struct Plan {
    Way way = Way::beside;
    int fd = -1;                // the descriptor, for Way::descriptor
    std::string folder, target; // the file the path stands for, and its folder
    bool exists = false;
    struct stat old {}; // the file there, when it exists
    int newFd = -1;     // the new file, for Way::beside
    std::string newName;

    Plan() = default;
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    ~Plan() {
        if (newFd >= 0)
            close(newFd);
        if (!newName.empty())
            unlink(newName.c_str());
    }
};

// Makes the new, empty file beside the target, for writing; false with errno set when the folder
// cannot take one. Its name is cut to fit within longest. Made for its owner alone, so that no one
// else can open it before it has the owner and mode it is to have.
bool makeNewFile(Plan& p, const std::string& base, size_t longest) {
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int tries = 0; tries < 100; ++tries) {
        const std::string tail = "." + std::to_string(random() % 1000000000u) + ".new";
        const size_t room = longest > tail.size() + 1 ? longest - tail.size() - 1 : 0;
        const std::string name = inFolder(p.folder, "." + base.substr(0, room) + tail);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            p.newFd = fd;
            p.newName = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// Why "name/", for a name that does not exist, cannot be written: it names a folder, as the shell
// and the kernel say when the folder it would be in exists.
int missingFolderError(const std::string& path) {
    std::string name = path, parent, base;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    splitPath(name, parent, base);
    struct stat st {};
    if (stat(parent.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
}

// Whether an existing file that cannot be replaced (the folder takes no new file, or refuses the
// rename: another user's file in a sticky folder such as /tmp, a file mounted on its own) is
// written in place instead.
bool inPlaceInstead(const Plan& p, int refused) {
    return p.exists && (refused == EACCES || refused == EPERM || refused == EBUSY);
}

bool prepare(const std::string& path, Plan& p, std::string& error) {
    bool descriptor = false;
    if (!destination(path, p.target, descriptor, p.fd, error))
        return false;
    if (descriptor) {
        p.way = Way::descriptor;
        const int flags = fcntl(p.fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            error = reason(EBADF);
            return false;
        }
        return true;
    }
    std::string base;
    splitPath(p.target, p.folder, base);
    if (stat(p.target.c_str(), &p.old) == 0) {
        p.exists = true;
        if (S_ISDIR(p.old.st_mode)) {
            error = reason(EISDIR);
            return false;
        }
        // Replacing needs only the folder; a file its owner made read-only is still refused, and
        // a device or pipe that may not be written is found before the run.
        if (S_ISREG(p.old.st_mode) && !mayTakeFrom(p.folder, p.old.st_uid, error))
            return false;
        if (faccessat(AT_FDCWD, p.target.c_str(), W_OK, AT_EACCESS) != 0) {
            error = reason(errno);
            return false;
        }
        if (!S_ISREG(p.old.st_mode)) {
            p.way = Way::inPlace;
            return true;
        }
    } else if (errno != ENOENT || base.empty()) {
        error = reason(errno == ENOENT ? missingFolderError(p.target) : errno);
        return false;
    }
    const size_t longest = nameMax(p.folder);
    if (base.size() > longest) {
        error = reason(ENAMETOOLONG);
        return false;
    }
    if (makeNewFile(p, base, longest))
        return true;
    if (inPlaceInstead(p, errno)) {
        p.way = Way::inPlace;
        return true;
    }
    error = reason(errno);
    return false;
}

bool writeAll(int fd, const std::string& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = reason(n < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The ending of a write: a file that was written whole is synced before it counts as written, and
// closed in any case.
bool syncAndClose(int fd, bool written, bool sync, std::string& error) {
    if (written && sync && fsync(fd) != 0) {
        error = reason(errno);
        written = false;
    }
    if (close(fd) != 0 && written) {
        error = reason(errno);
        written = false;
    }
    return written;
}

// Room for size bytes in a regular file, reserved before a byte of it changes, so that a full disk
// or a file-size limit refuses the write while the old bytes are whole. A file system that cannot
// reserve room is written as it is.
bool reserve(int fd, const struct stat& before, size_t size, std::string& error) {
    if (size == 0 || fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0 || errno == EOPNOTSUPP ||
        errno == ENOSYS)
        return true;
    error = reason(errno);
    // A reservation that failed part way may have grown the file.
    struct stat now {};
    const bool grown = fstat(fd, &now) == 0 && now.st_size != before.st_size;
    [[maybe_unused]] const int cut = grown ? ftruncate(fd, before.st_size) : 0;
    return false;
}

// Writes over what the target holds. A regular file is cut to the new length only once the new
// bytes are in it.
bool writeInPlace(const Plan& p, const std::string& bytes, std::string& error) {
    // O_NOFOLLOW: the target was found to be no link, and must not have become one since.
    const int fd = open(p.target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = reason(errno);
        return false;
    }
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool ok = !regular || reserve(fd, st, bytes.size(), error);
    ok = ok && writeAll(fd, bytes, error);
    if (ok && regular && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        error = reason(errno);
        ok = false;
    }
    return syncAndClose(fd, ok, regular, error);
}

// The new file takes the old one's owner and group where the program may set them, and its
// permission bits (a new name gets 0666 less the umask, as any new file does), before its first
// byte. Set-user and set-group ids are not handed to another owner or group.
bool setOwnerAndMode(const Plan& p, std::string& error) {
    mode_t mode = 0;
    if (!p.exists) {
        mode = 0666 & ~currentUmask();
    } else {
        struct stat now {};
        if (fstat(p.newFd, &now) != 0) {
            error = reason(errno);
            return false;
        }
        // A program that may not give the file away may still set a group it belongs to.
        if (now.st_uid != p.old.st_uid || now.st_gid != p.old.st_gid) {
            if (fchown(p.newFd, p.old.st_uid, p.old.st_gid) == 0) {
                now.st_uid = p.old.st_uid;
                now.st_gid = p.old.st_gid;
            } else if (fchown(p.newFd, static_cast<uid_t>(-1), p.old.st_gid) == 0) {
                now.st_gid = p.old.st_gid;
            }
        }
        mode = p.old.st_mode & 07777;
        if (now.st_uid != p.old.st_uid)
            mode &= ~(S_ISUID | S_ISGID);
        if (now.st_gid != p.old.st_gid)
            mode &= ~S_ISGID;
    }
    if (fchmod(p.newFd, mode) != 0) {
        error = reason(errno);
        return false;
    }
    return true;
}

// The new name must outlive a power cut, not only the file's bytes. A folder that cannot be opened
// for it, or a file system that cannot sync folders (EINVAL), is left as it is.
bool syncFolder(const std::string& folder, std::string& error) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    if (!ok)
        error = reason(errno);
    close(fd);
    return ok;
}

// Writes the new file beside the target and renames it over the target; refused is set to the
// reason when the rename is refused.
bool writeBeside(Plan& p, const std::string& bytes, int& refused, std::string& error) {
    const bool ok = setOwnerAndMode(p, error) && writeAll(p.newFd, bytes, error);
    const int fd = p.newFd;
    p.newFd = -1;
    if (!syncAndClose(fd, ok, true, error))
        return false;
    if (rename(p.newName.c_str(), p.target.c_str()) != 0) {
        refused = errno;
        error = reason(refused);
        return false;
    }
    p.newName.clear();
    return syncFolder(p.folder, error);
}
} // namespace

namespace fileReplace {

bool write(const std::string& path, const std::string& bytes, std::string& error) {
    Plan p;
    if (!prepare(path, p, error))
        return false;
    switch (p.way) {
    case Way::descriptor:
        return writeAll(p.fd, bytes, error);
    case Way::inPlace:
        return writeInPlace(p, bytes, error);
    case Way::beside:
        break;
    }
    int refused = 0;
    if (writeBeside(p, bytes, refused, error))
        return true;
    if (!refused || !inPlaceInstead(p, refused))
        return false;
    error.clear();
    return writeInPlace(p, bytes, error);
}

bool check(const std::string& path, std::string& error) {
    Plan p; // the new file that prepare makes, to try the folder, is removed with the plan
    return prepare(path, p, error);
}

} // namespace fileReplace
