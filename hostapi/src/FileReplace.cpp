#include "hostapi/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string reason(int error) {
    return std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for once its symbolic links are followed (it need not exist yet);
// false with the reason when the links cannot be followed.
bool linkTarget(const std::string& path, std::string& target, std::string& error) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return true; // a new file, or a link to one
            error = reason(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(target.c_str(), to.data(), to.size());
        if (n < 0) {
            error = reason(errno);
            return false;
        }
        to.resize(static_cast<size_t>(n));
        target = !to.empty() && to[0] == '/' ? to : folderOf(target) + "/" + to;
    }
    error = reason(ELOOP);
    return false;
}

// Makes a new, empty file beside target for writing; -1 with the reason when the folder cannot
// take one.
int makeNewFile(const std::string& target, std::string& name, std::string& error) {
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int tries = 0; tries < 100; ++tries) {
        name = folder + "." + base + "." + std::to_string(random() % 1000000000u) + ".new";
        // 0666: the process's umask decides, as for any new file.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            error = reason(errno);
            return -1;
        }
    }
    error = reason(EEXIST);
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

// A device or a pipe (standard output, say) is written as it is.
bool writeInPlace(const std::string& path, const std::string& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        error = reason(errno);
        return false;
    }
    const bool written = writeAll(fd, bytes, error);
    if (close(fd) != 0 && written) {
        error = reason(errno);
        return false;
    }
    return written;
}

// How a write of path goes: failed (the reason in error), in place (a device or pipe: standard
// output, say, where there is nothing to replace and no folder to use), or by the new file fd,
// called name, beside target, the file that path stands for once its links are followed.
enum class Way { failed, inPlace, beside };

Way prepare(const std::string& path, std::string& target, std::string& name, int& fd, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (!S_ISDIR(st.st_mode))
            return Way::inPlace;
        error = reason(EISDIR);
        return Way::failed;
    }
    if (!linkTarget(path, target, error))
        return Way::failed;
    fd = makeNewFile(target, name, error);
    return fd < 0 ? Way::failed : Way::beside;
}
} // namespace

namespace fileReplace {

bool write(const std::string& path, const std::string& bytes, std::string& error) {
    std::string target, name;
    int fd = -1;
    const Way way = prepare(path, target, name, fd, error);
    if (way != Way::beside)
        return way == Way::inPlace && writeInPlace(path, bytes, error);
    struct stat old {};
    bool ok = true;
    if (stat(target.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
        error = reason(errno);
        ok = false;
    }
    ok = ok && writeAll(fd, bytes, error);
    if (ok && fsync(fd) != 0) {
        error = reason(errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = reason(errno);
        ok = false;
    }
    if (ok && rename(name.c_str(), target.c_str()) != 0) {
        error = reason(errno);
        ok = false;
    }
    if (!ok)
        unlink(name.c_str());
    return ok;
}

bool check(const std::string& path, std::string& error) {
    std::string target, name;
    int fd = -1;
    const Way way = prepare(path, target, name, fd, error);
    if (way == Way::beside) {
        close(fd);
        unlink(name.c_str());
    }
    return way != Way::failed;
}

} // namespace fileReplace
