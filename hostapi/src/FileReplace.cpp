// Writing a name once SaveTarget has found what it stands for: through a descriptor, by a new file
// that is given everything the old one had and renamed over it, or in place, with room reserved
// first; with syncs, and a stop that ends a write waiting on its reader.
#include "hostapi/FileReplace.h"

#include "SaveTarget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
std::string reason(int error) {
    return std::strerror(error);
}

// The read end of a stop signal's pipe while a fileReplace::StopOn lives; -1 otherwise.
std::atomic<int> stopFd{-1};

bool stopped() {
    pollfd p{stopFd.load(), POLLIN, 0};
    return p.fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Extended attributes (ACL entries, user attributes, security labels, file capabilities), as
// name and value, in the order of their names.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The inode flags (chattr) that a new file is given as the old one had them: those that refuse
// nothing. Append-only and immutable files are never replaced.
constexpr int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                              FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL |
                              FS_DAX_FL;

// What a file has beyond its bytes, owner, group and mode.
struct Kept {
    Attributes attributes;
    int flags = 0; // of kCarriedFlags
};

// How a write of a path goes:
// - descriptor: through one of the program's open descriptors;
// - inPlace: over what is there, for a device or pipe (nothing to replace, no folder to use), a
//   file the program may write but not replace, another hard link, a file whose owner, mode,
//   attributes or flags a new one cannot be given, or any name in a folder that lets no name be
//   removed (a new one is made there directly);
// - beside: by a new file beside the target, renamed over it once written whole.
enum class Way { descriptor, inPlace, beside };

// A plan for writing a path. A new file made beside the target is removed with the plan unless it
// has been renamed over the target.
struct Plan {
    Way way = Way::beside;
    saveTarget::Target t;
    Kept kept;      // what the old file has, for Way::beside
    int newFd = -1; // the new file, for Way::beside
    std::string newName;

    Plan() = default;
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    ~Plan() { removeNewFile(); }
    void removeNewFile() {
        if (newFd >= 0)
            close(newFd);
        newFd = -1;
        if (!newName.empty())
            unlink(newName.c_str());
        newName.clear();
    }
};

// One attribute's value, read again whole when it grows in between.
bool readValue(int fd, const char* name, std::string& value) {
    for (int tries = 0; tries < 10; ++tries) {
        const ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return false;
        value.assign(static_cast<size_t>(size), '\0');
        const ssize_t n = fgetxattr(fd, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Every extended attribute of an open file; false with errno set when they cannot be read. A file
// system without attributes gives none.
bool readAttributes(int fd, Attributes& all) {
    for (int tries = 0; tries < 10; ++tries) {
        all.clear();
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS;
        std::string names(static_cast<size_t>(size), '\0');
        const ssize_t n = flistxattr(fd, names.data(), names.size());
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            return false;
        bool again = false;
        for (size_t at = 0; at < static_cast<size_t>(n) && !again; at = names.find('\0', at) + 1) {
            const std::string name = names.c_str() + at;
            std::string value;
            if (readValue(fd, name.c_str(), value))
                all.emplace_back(name, value);
            else if (errno == ENODATA)
                again = true; // removed since it was listed
            else
                return false;
        }
        if (again)
            continue;
        std::sort(all.begin(), all.end());
        return true;
    }
    errno = EAGAIN;
    return false;
}

// The carried flags of an open file; none where its file system keeps no flags.
bool readFlags(int fd, int& flags) {
    int all = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &all) != 0) {
        flags = 0;
        return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
    }
    flags = all & kCarriedFlags;
    return true;
}

// What the old file has beyond its bytes; false when that cannot all be told. It is read through a
// descriptor opened for that alone, for reading, or for writing where it cannot be read; a lease
// is not waited for here.
bool readKept(const std::string& path, Kept& kept) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = readAttributes(fd, kept.attributes) && readFlags(fd, kept.flags);
    close(fd);
    return read;
}

// Makes the new, empty file beside the target, for writing; false with errno set when the folder
// cannot take one. Its name is cut to fit the folder. A file to replace another is made for its
// owner alone, so that no one else can open it before it has the owner and mode it is to have; a
// new name gets what the kernel gives any new file (the umask, or the folder's default ACL).
bool makeNewFile(Plan& p) {
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int tries = 0; tries < 100; ++tries) {
        const std::string tail = "." + std::to_string(random() % 1000000000u) + ".new";
        const size_t room = p.t.longest > tail.size() + 1 ? p.t.longest - tail.size() - 1 : 0;
        const std::string name = saveTarget::inFolder(p.t.folder, "." + p.t.base.substr(0, room) + tail);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, p.t.exists ? 0600 : 0666);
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

// Whether an existing file that cannot be replaced (the folder takes no new file, or refuses the
// rename: a file mounted on its own) is written in place instead.
bool inPlaceInstead(const Plan& p, int refused) {
    return p.t.exists && (refused == EACCES || refused == EPERM || refused == EBUSY);
}

bool prepare(const std::string& path, Plan& p, std::string& error) {
    if (!saveTarget::find(path, p.t, error))
        return false;
    if (p.t.descriptor) {
        p.way = Way::descriptor;
        return true;
    }
    // In a folder that lets no name be removed, a new file made beside could be neither renamed
    // nor removed: a new name is made directly, once it may be.
    if (p.t.keepsNames && !p.t.exists) {
        p.way = Way::inPlace;
        if (faccessat(AT_FDCWD, p.t.folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
            return true;
        error = reason(errno);
        return false;
    }
    if (p.t.exists &&
        (!S_ISREG(p.t.st.st_mode) || p.t.st.st_nlink > 1 || p.t.keepsNames || !readKept(p.t.path, p.kept))) {
        p.way = Way::inPlace;
        return true;
    }
    if (makeNewFile(p))
        return true;
    if (inPlaceInstead(p, errno)) {
        p.way = Way::inPlace;
        return true;
    }
    error = reason(errno);
    return false;
}

// Waits until fd can take bytes; false when a stop comes first.
bool ready(int fd) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd.load(), POLLIN, 0}};
    for (;;) {
        const int n = poll(p, 2, -1);
        if (n < 0 && errno == EINTR)
            continue; // a stop signal's handler has written its pipe by now
        if (n < 0)
            return true; // the write says what is wrong
        if (p[1].revents & POLLIN)
            return false;
        if (p[0].revents)
            return true;
    }
}

// A pipe, FIFO, socket or device may wait for its reader: it is given at most PIPE_BUF bytes at
// a time, once it can take them, so that a stop ends the wait. What has gone in stays sent.
bool writeAll(int fd, const std::string& bytes, std::string& error) {
    struct stat st {};
    const bool mayWait = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    size_t done = 0;
    while (done < bytes.size()) {
        size_t chunk = bytes.size() - done;
        if (mayWait) {
            if (!ready(fd)) {
                error = reason(EINTR);
                return false;
            }
            chunk = std::min<size_t>(chunk, PIPE_BUF);
        }
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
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

// Opens the target to be written over, or makes it where it is a new name. Opening a FIFO waits
// for its reader, which a stop ends.
int openInPlace(const Plan& p, std::string& error) {
    // O_NOFOLLOW: the target was found to be no link, and must not have become one since.
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (p.t.exists ? 0 : O_CREAT);
    for (;;) {
        if (stopped()) {
            error = reason(EINTR);
            return -1;
        }
        const int fd = open(p.t.path.c_str(), flags, 0666);
        if (fd >= 0 || errno != EINTR) {
            if (fd < 0)
                error = reason(errno);
            return fd;
        }
    }
}

// Writes over what the target holds. A regular file is cut to the new length only once the new
// bytes are in it, and once begun is written whole, stop or not. A new file made beside it is gone
// first, so room for one copy is enough.
bool writeInPlace(Plan& p, const std::string& bytes, std::string& error) {
    p.removeNewFile();
    const int fd = openInPlace(p, error);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool ok = true;
    if (regular && stopped()) {
        error = reason(EINTR);
        ok = false;
    }
    ok = ok && (!regular || reserve(fd, st, bytes.size(), error));
    ok = ok && writeAll(fd, bytes, error);
    if (ok && regular && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        error = reason(errno);
        ok = false;
    }
    return syncAndClose(fd, ok, regular, error);
}

// Gives the new file, made to replace an old one, the old one's owner, group and permission bits
// before its first byte, and its carried flags while it is still empty (a file system may take
// no-copy-on-write only then) in place of those it got from its folder. fits is false when it
// cannot have them all (the program may not give the file away, or set that group or flag).
bool takeOwnerModeAndFlags(const Plan& p, bool& fits, std::string& error) {
    struct stat now {};
    if (fstat(p.newFd, &now) != 0) {
        error = reason(errno);
        return false;
    }
    fits = (now.st_uid == p.t.st.st_uid && now.st_gid == p.t.st.st_gid) ||
           fchown(p.newFd, p.t.st.st_uid, p.t.st.st_gid) == 0;
    if (!fits)
        return true;
    // After the owner: a change of owner clears set-user and set-group ids. A set-group id that
    // the program may not set is dropped without a word.
    if (fchmod(p.newFd, p.t.st.st_mode & 07777) != 0 || fstat(p.newFd, &now) != 0) {
        error = reason(errno);
        return false;
    }
    if (now.st_mode != p.t.st.st_mode) {
        fits = false;
        return true;
    }
    int flags = 0;
    if (ioctl(p.newFd, FS_IOC_GETFLAGS, &flags) != 0) {
        fits = p.kept.flags == 0; // a file system that keeps no flags
        return true;
    }
    const int wanted = (flags & ~kCarriedFlags) | p.kept.flags;
    fits = wanted == flags || ioctl(p.newFd, FS_IOC_SETFLAGS, &wanted) == 0;
    return true;
}

// Once the last byte is written (a write by an ordinary user clears file capabilities and set-id
// bits), gives the new file the old one's extended attributes, takes away those it got from its
// folder (a default ACL's entries), and sets its mode again; then reads it all back. fits is false
// when the new file does not have just what the old one had.
bool carryAttributes(const Plan& p, bool& fits) {
    Attributes now;
    if (!readAttributes(p.newFd, now)) {
        fits = false;
        return true;
    }
    const Attributes& old = p.kept.attributes;
    for (const auto& a : now)
        if (std::none_of(old.begin(), old.end(), [&a](const auto& o) { return o.first == a.first; }))
            fremovexattr(p.newFd, a.first.c_str());
    for (const auto& a : old)
        if (std::find(now.begin(), now.end(), a) == now.end())
            fsetxattr(p.newFd, a.first.c_str(), a.second.data(), a.second.size(), 0);
    struct stat st {};
    int flags = 0;
    fits = fchmod(p.newFd, p.t.st.st_mode & 07777) == 0 && fstat(p.newFd, &st) == 0 &&
           st.st_uid == p.t.st.st_uid && st.st_gid == p.t.st.st_gid && st.st_mode == p.t.st.st_mode &&
           readAttributes(p.newFd, now) && now == old && readFlags(p.newFd, flags) && flags == p.kept.flags;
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

enum class Outcome { written, failed, inPlace };

// Writes the new file beside the target, gives it what the old one had, and renames it over the
// target. inPlace when the new file cannot have what the old one had, or the rename is refused.
Outcome writeBeside(Plan& p, const std::string& bytes, std::string& error) {
    bool fits = true;
    if (p.t.exists && !takeOwnerModeAndFlags(p, fits, error))
        return Outcome::failed;
    if (!fits)
        return Outcome::inPlace;
    if (!writeAll(p.newFd, bytes, error))
        return Outcome::failed;
    if (p.t.exists && (!carryAttributes(p, fits) || !fits))
        return Outcome::inPlace;
    const int fd = p.newFd;
    p.newFd = -1;
    if (!syncAndClose(fd, true, true, error))
        return Outcome::failed;
    if (stopped()) {
        error = reason(EINTR);
        return Outcome::failed;
    }
    if (rename(p.newName.c_str(), p.t.path.c_str()) != 0) {
        const int refused = errno;
        if (inPlaceInstead(p, refused))
            return Outcome::inPlace;
        error = reason(refused);
        return Outcome::failed;
    }
    p.newName.clear();
    return syncFolder(p.t.folder, error) ? Outcome::written : Outcome::failed;
}
} // namespace

namespace fileReplace {

bool write(const std::string& path, const std::string& bytes, std::string& error) {
    if (stopped()) {
        error = reason(EINTR);
        return false;
    }
    Plan p;
    if (!prepare(path, p, error))
        return false;
    switch (p.way) {
    case Way::descriptor:
        return writeAll(p.t.fd, bytes, error);
    case Way::inPlace:
        return writeInPlace(p, bytes, error);
    case Way::beside:
        break;
    }
    const Outcome done = writeBeside(p, bytes, error);
    if (done != Outcome::inPlace)
        return done == Outcome::written;
    error.clear();
    return writeInPlace(p, bytes, error);
}

bool check(const std::string& path, std::string& error) {
    Plan p; // the new file that prepare makes, to try the folder, is removed with the plan
    return prepare(path, p, error);
}

bool mayRead(const std::string& path, std::string& error) {
    return saveTarget::mayRead(path, error);
}

StopOn::StopOn(int fd) : before_(stopFd.exchange(fd)) {}

StopOn::~StopOn() {
    stopFd = before_;
}

} // namespace fileReplace
