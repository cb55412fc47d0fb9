// Writing a name once SaveTarget has found what it stands for: through a descriptor, by a new file
// renamed over the old one, or in place, with room reserved first, owner and mode set, and syncs.
#include "hostapi/FileReplace.h"

#include "SaveTarget.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
std::string reason(int error) {
    return std::strerror(error);
}

// How a write of a path goes:
// - descriptor: through one of the program's open descriptors;
// - inPlace: over what is there, for a device or pipe (nothing to replace, no folder to use), a
//   file the program may write but not replace, or one whose replacement would lose what it has;
// - beside: by a new file beside the target, renamed over it once written whole.
enum class Way { descriptor, inPlace, beside };

// A plan for writing a path. A new file made beside the target is removed with the plan unless it
// has been renamed over the target.
struct Plan {
    Way way = Way::beside;
    saveTarget::Target t;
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

// Whether a file has extended attributes (ACL entries, file capabilities, security labels, user
// attributes), which a new file does not get from the old one. Where that cannot be told, it is
// taken to have some.
bool hasAttributes(ssize_t listed) {
    return listed > 0 || (listed < 0 && errno != ENOTSUP && errno != ENOSYS);
}

// Whether a new file renamed over the old one would lose what the old one has: another hard link
// to it, which would keep the old bytes, or an extended attribute.
bool renameLoses(const Plan& p) {
    return p.t.st.st_nlink > 1 || hasAttributes(llistxattr(p.t.path.c_str(), nullptr, 0));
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
    if (p.t.exists && (!S_ISREG(p.t.st.st_mode) || renameLoses(p))) {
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
// bytes are in it. A new file made beside it is gone first, so room for one copy is enough.
bool writeInPlace(Plan& p, const std::string& bytes, std::string& error) {
    p.removeNewFile();
    // O_NOFOLLOW: the target was found to be no link, and must not have become one since.
    const int fd = open(p.t.path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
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

// Gives the new file, made to replace an old one, the old one's owner, group and permission bits
// before its first byte. fits is false when it cannot have them all (the program may not give the
// file away, or set that group), or has what the old one had not (entries that a folder's default
// ACL gave it): the old file is then written in place, which keeps them as they are.
bool takeOwnerAndMode(const Plan& p, bool& fits, std::string& error) {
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
    fits = now.st_mode == p.t.st.st_mode && !hasAttributes(flistxattr(p.newFd, nullptr, 0));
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
    const bool ok = writeAll(p.newFd, bytes, error);
    const int fd = p.newFd;
    p.newFd = -1;
    if (!syncAndClose(fd, ok, true, error))
        return false;
    if (rename(p.newName.c_str(), p.t.path.c_str()) != 0) {
        refused = errno;
        error = reason(refused);
        return false;
    }
    p.newName.clear();
    return syncFolder(p.t.folder, error);
}
} // namespace

namespace fileReplace {

bool write(const std::string& path, const std::string& bytes, std::string& error) {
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
    bool fits = true;
    if (p.t.exists && !takeOwnerAndMode(p, fits, error))
        return false;
    if (!fits)
        return writeInPlace(p, bytes, error);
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

bool mayRead(const std::string& path, std::string& error) {
    return saveTarget::mayRead(path, error);
}

} // namespace fileReplace
