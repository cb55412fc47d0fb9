#include "hostapi/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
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

// 1 or 2 when name stands for this program's own standard output or error, else -1. Opened anew,
// such a name would truncate a log the program's output is appended to, or be replaced by a file
// of its own; it is written through the stream the program already has.
int standardStream(const std::string& name) {
    if (name == "/dev/stdout")
        return 1;
    if (name == "/dev/stderr")
        return 2;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& folder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"), own})
        for (int fd : {1, 2})
            if (name == folder + std::to_string(fd))
                return fd;
    return -1;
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

// The file a name stands for once its symbolic links are followed (it need not exist yet), or the
// standard stream it stands for (stream 1 or 2, else -1); false with the reason when the links
// cannot be followed.
bool linkTarget(const std::string& path, std::string& target, int& stream, std::string& error) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        if ((stream = standardStream(target)) >= 0)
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
        std::string to;
        if (!readLink(target, static_cast<size_t>(st.st_size > 0 ? st.st_size : 0), to, error))
            return false;
        std::string folder, name;
        splitPath(target, folder, name);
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

// Makes a new, empty file beside the one called base in folder, for writing; -1 with errno set
// when the folder cannot take one. Its name is cut to fit within longest.
int makeNewFile(const std::string& folder, const std::string& base, size_t longest, std::string& name) {
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int tries = 0; tries < 100; ++tries) {
        const std::string tail = "." + std::to_string(random() % 1000000000u) + ".new";
        const size_t room = longest > tail.size() + 1 ? longest - tail.size() - 1 : 0;
        name = inFolder(folder, "." + base.substr(0, room) + tail);
        // 0666: the process's umask decides, as for any new file.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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

// Writes over what path holds; a regular file is synced before it counts as written.
bool writeInPlace(const std::string& path, const std::string& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        error = reason(errno);
        return false;
    }
    struct stat st {};
    bool ok = writeAll(fd, bytes, error);
    if (ok && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0) {
        error = reason(errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = reason(errno);
        ok = false;
    }
    return ok;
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

// How a write of a path goes:
// - stream: through the program's own standard output or error;
// - inPlace: over what is there, for a device or pipe (nothing to replace, no folder to use), or a
//   file the program may write but not replace (no new file can be made beside it);
// - beside: by a new file beside the file that the path stands for once its links are followed,
//   renamed over it once written whole.
enum class Way { stream, inPlace, beside };

struct Plan {
    Way way = Way::beside;
    int stream = -1;
    std::string folder, target; // the file the path stands for, and its folder
    bool exists = false;
    struct stat old {}; // the file there, when it exists
    std::string newName;
    int fd = -1; // the new file, for Way::beside
};

bool prepare(const std::string& path, Plan& p, std::string& error) {
    if (!linkTarget(path, p.target, p.stream, error))
        return false;
    if (p.stream >= 0) {
        p.way = Way::stream;
        const int flags = fcntl(p.stream, F_GETFL);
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
        if (!S_ISREG(p.old.st_mode)) {
            p.way = Way::inPlace;
            return true;
        }
        // Replacing needs only the folder; a file its owner made read-only is still refused.
        if (faccessat(AT_FDCWD, p.target.c_str(), W_OK, AT_EACCESS) != 0) {
            error = reason(errno);
            return false;
        }
    } else if (errno != ENOENT) {
        error = reason(errno);
        return false;
    }
    const size_t longest = nameMax(p.folder);
    if (base.size() > longest) {
        error = reason(ENAMETOOLONG);
        return false;
    }
    p.fd = makeNewFile(p.folder, base, longest, p.newName);
    if (p.fd >= 0)
        return true;
    if (p.exists && (errno == EACCES || errno == EPERM)) {
        p.way = Way::inPlace;
        return true;
    }
    error = reason(errno);
    return false;
}

// The new file takes the old one's owner and group where the program may set them, and its
// permission bits; set-user and set-group ids are not handed to another owner or group.
bool keepOwnerAndMode(const Plan& p, std::string& error) {
    if (!p.exists)
        return true;
    struct stat now {};
    if (fstat(p.fd, &now) != 0) {
        error = reason(errno);
        return false;
    }
    if (now.st_uid != p.old.st_uid || now.st_gid != p.old.st_gid) {
        // A program that may not give the file away may still set a group it belongs to.
        if (fchown(p.fd, p.old.st_uid, p.old.st_gid) != 0 &&
            fchown(p.fd, static_cast<uid_t>(-1), p.old.st_gid) != 0) {
            // the new file keeps the program's own owner and group
        }
    }
    if (fstat(p.fd, &now) != 0) {
        error = reason(errno);
        return false;
    }
    mode_t mode = p.old.st_mode & 07777;
    if (now.st_uid != p.old.st_uid)
        mode &= ~(S_ISUID | S_ISGID);
    if (now.st_gid != p.old.st_gid)
        mode &= ~S_ISGID;
    if (fchmod(p.fd, mode) != 0) {
        error = reason(errno);
        return false;
    }
    return true;
}
} // namespace

namespace fileReplace {

bool write(const std::string& path, const std::string& bytes, std::string& error) {
    Plan p;
    if (!prepare(path, p, error))
        return false;
    if (p.way == Way::stream)
        return writeAll(p.stream, bytes, error);
    if (p.way == Way::inPlace)
        return writeInPlace(path, bytes, error);
    bool ok = keepOwnerAndMode(p, error) && writeAll(p.fd, bytes, error);
    if (ok && fsync(p.fd) != 0) {
        error = reason(errno);
        ok = false;
    }
    if (close(p.fd) != 0 && ok) {
        error = reason(errno);
        ok = false;
    }
    if (!ok) {
        unlink(p.newName.c_str());
        return false;
    }
    if (rename(p.newName.c_str(), p.target.c_str()) != 0) {
        const int refused = errno;
        unlink(p.newName.c_str());
        // A file the program may write but not replace: another user's file in a sticky folder
        // such as /tmp, a file mounted on its own.
        if (p.exists && (refused == EPERM || refused == EACCES || refused == EBUSY))
            return writeInPlace(path, bytes, error);
        error = reason(refused);
        return false;
    }
    return syncFolder(p.folder, error);
}

bool check(const std::string& path, std::string& error) {
    Plan p;
    if (!prepare(path, p, error))
        return false;
    if (p.fd >= 0) {
        close(p.fd);
        unlink(p.newName.c_str());
    }
    return true;
}

} // namespace fileReplace
