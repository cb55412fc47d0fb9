// What a name given for writing stands for. The rules, in the order they apply:
// 1. /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N and /proc/thread-self/fd/N,
//    as written, are descriptors 0, 1, 2 and N, also where /proc cannot show them. Any other name
//    whose folder, once every link is followed, is this program's own descriptor folder (the one
//    /proc/self or /proc/thread-self leads to) is that descriptor too. It is written through, as
//    >&3 would be; one not open for writing is refused.
// 2. Symbolic links are followed, at every step of the name, for at most 40 links. In a sticky
//    folder that anyone may write (/tmp), only a link of this user or of the folder's owner is
//    followed.
// 3. A folder is refused, and so is a name ending in "/" that does not exist.
// 4. In such a shared folder, another user's file or FIFO is written only when the folder's owner
//    owns it.
// 5. A regular file must open for writing (not read-only, append-only or immutable); a device or
//    FIFO must allow writing. Neither is changed by the test. A socket cannot be opened at all.
// 6. A name longer than its folder takes is refused.
#include "SaveTarget.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace saveTarget {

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

namespace {
std::string reason(int error) {
    return std::strerror(error);
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether text is a descriptor's number as /proc writes it (no sign, no leading zero); fd is set to
// it, or to -1 for a number too large for any descriptor.
bool descriptorNumber(const std::string& text, int& fd) {
    if (!allDigits(text) || text.size() > 12 || (text.size() > 1 && text[0] == '0'))
        return false;
    const long long n = std::stoll(text);
    fd = n > INT_MAX ? -1 : static_cast<int>(n);
    return true;
}

// Where a link of /proc leads, once every link is followed; empty where /proc does not show it.
std::string procLeadsTo(const char* link) {
    char* real = realpath(link, nullptr);
    if (!real)
        return {};
    std::string path = real;
    std::free(real);
    return path;
}

// Whether a folder, once every link in it is followed, is where the kernel lists this program's
// descriptors. /proc/self is asked, not getpid(): in a PID namespace of its own the program's
// number there is not the one this /proc shows.
bool ownDescriptorFolder(const std::string& folder) {
    const std::string path = procLeadsTo(folder.c_str()), own = procLeadsTo("/proc/self");
    if (path.empty() || own.empty())
        return false;
    if (path == own + "/fd")
        return true;
    const std::string task = own + "/task/", fd = "/fd";
    return path.size() > task.size() + fd.size() && path.compare(0, task.size(), task) == 0 &&
           path.compare(path.size() - fd.size(), fd.size(), fd) == 0 &&
           allDigits(path.substr(task.size(), path.size() - task.size() - fd.size()));
}

// Whether a path stands for one of this program's descriptors (set in fd). Opened anew, such a
// name would reopen what the descriptor leads to: it would cut a log the descriptor appends to,
// make a file named after a deleted one, or open what holds a closed stream's number.
bool descriptorNamed(const std::string& path, int& fd) {
    // As the shell takes them, also where /proc is not mounted or is another namespace's.
    for (const auto& [stream, number] : {std::pair{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}})
        if (path == stream) {
            fd = number;
            return true;
        }
    for (const std::string folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"})
        if (path.compare(0, folder.size(), folder) == 0 && descriptorNumber(path.substr(folder.size()), fd))
            return true;
    std::string folder, name;
    splitPath(path, folder, name);
    return descriptorNumber(name, fd) && ownDescriptorFolder(folder);
}

// In a sticky folder that anyone may write (such as /tmp), another user's link, file or FIFO is
// taken only when the folder's owner owns it, whatever the machine's fs.protected_symlinks,
// fs.protected_regular and fs.protected_fifos: a link planted there could send the save to any
// file this user may write, and a planted file or FIFO would hand the state to its owner.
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

// The first step of a path that is a symbolic link: its end in path and what lstat says of it.
// 0 when there is none up to the first step that does not exist (a new file, or a folder that is
// missing, which the caller finds), -1 with the reason when a step cannot be looked at.
int firstLink(const std::string& path, size_t& end, struct stat& st, std::string& error) {
    for (size_t start = 0; start < path.size(); start = end + 1) {
        end = std::min(path.find('/', start), path.size());
        if (end == start)
            continue; // the root, or a doubled slash
        if (lstat(path.substr(0, end).c_str(), &st) != 0) {
            if (errno == ENOENT)
                return 0;
            error = reason(errno);
            return -1;
        }
        if (S_ISLNK(st.st_mode))
            return 1;
    }
    return 0;
}

// What a path stands for once its symbolic links are followed: one of the program's descriptors
// (descriptor true, fd set), or a file, which need not exist yet; false with the reason when the
// links cannot, or (shared true: for writing) may not, be followed. Every link on the way is
// looked at, as the kernel does, not only the last name.
bool destination(const std::string& path, bool shared, std::string& target, bool& descriptor, int& fd,
                 std::string& error) {
    target = path;
    for (int hops = 0;; ++hops) {
        if ((descriptor = descriptorNamed(target, fd)))
            return true;
        size_t end = 0;
        struct stat st {};
        const int found = firstLink(target, end, st, error);
        if (found <= 0)
            return found == 0;
        if (hops == 40) {
            error = reason(ELOOP);
            return false;
        }
        const std::string link = target.substr(0, end);
        std::string folder, name, to;
        splitPath(link, folder, name);
        if ((shared && !mayTakeFrom(folder, st.st_uid, error)) ||
            !readLink(link, static_cast<size_t>(st.st_size > 0 ? st.st_size : 0), to, error))
            return false;
        target = (!to.empty() && to[0] == '/' ? to : inFolder(folder, to)) + target.substr(end);
    }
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

// Whether an existing file may be written. A regular file is opened for writing, which neither
// cuts it nor changes a byte, so that an append-only or immutable file is found before a run as a
// read-only one is (root writes a read-only file, as it does with open). A file being run as a
// program, or held by a lease, is left to the write. A device or FIFO is not opened: that could
// block, or act on the device.
bool writable(const Target& t, std::string& error) {
    if (!S_ISREG(t.st.st_mode)) {
        if (faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) == 0)
            return true;
        error = reason(errno);
        return false;
    }
    const int fd = open(t.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno == ETXTBSY || errno == EWOULDBLOCK)
        return true;
    error = reason(errno);
    return false;
}
} // namespace

bool find(const std::string& name, Target& t, std::string& error) {
    if (!destination(name, true, t.path, t.descriptor, t.fd, error))
        return false;
    if (t.descriptor) {
        const int flags = fcntl(t.fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            error = reason(EBADF);
            return false;
        }
        return true;
    }
    splitPath(t.path, t.folder, t.base);
    const long longest = pathconf(t.folder.c_str(), _PC_NAME_MAX);
    t.longest = longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
    struct statx folder {};
    t.keepsNames = statx(AT_FDCWD, t.folder.c_str(), 0, STATX_BASIC_STATS, &folder) == 0 &&
                   (folder.stx_attributes_mask & folder.stx_attributes & STATX_ATTR_APPEND) != 0;
    if (stat(t.path.c_str(), &t.st) == 0) {
        t.exists = true;
        if (S_ISDIR(t.st.st_mode) || S_ISSOCK(t.st.st_mode)) {
            // A socket cannot be opened, as the write would find after the run.
            error = reason(S_ISDIR(t.st.st_mode) ? EISDIR : ENXIO);
            return false;
        }
        return ((!S_ISREG(t.st.st_mode) && !S_ISFIFO(t.st.st_mode)) ||
                mayTakeFrom(t.folder, t.st.st_uid, error)) &&
               writable(t, error);
    }
    if (errno != ENOENT || t.base.empty()) {
        error = reason(errno == ENOENT ? missingFolderError(t.path) : errno);
        return false;
    }
    if (t.base.size() > t.longest) {
        error = reason(ENAMETOOLONG);
        return false;
    }
    return true;
}

bool mayRead(const std::string& name, std::string& error) {
    std::string target, ignored;
    bool descriptor = false;
    int fd = -1;
    // What the name holds, and whether it may be read, is left to the open.
    if (!destination(name, false, target, descriptor, fd, ignored) || !descriptor)
        return true;
    // A closed standard stream's number is held by a descriptor that can be neither read nor written.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || !(flags & O_PATH))
        return true;
    error = reason(EBADF);
    return false;
}

} // namespace saveTarget
