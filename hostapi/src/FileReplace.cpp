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

// Stands for a name that is neither a regular file nor absent: true with inPlace set for a
// device or pipe, false with the reason for a folder.
bool existingKind(const std::string& path, bool& inPlace, std::string& error) {
    inPlace = false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return true;
    if (S_ISDIR(st.st_mode)) {
        error = reason(EISDIR);
        return false;
    }
    inPlace = true;
    return true;
}
} // namespace

namespace fileReplace {

bool write(const std::string& path, const std::string& bytes, std::string& error) {
    bool inPlace = false;
    if (!existingKind(path, inPlace, error))
        return false;
    if (inPlace)
        return writeInPlace(path, bytes, error);
    std::string target, name;
    if (!linkTarget(path, target, error))
        return false;
    const int fd = makeNewFile(target, name, error);
    if (fd < 0)
        return false;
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
    bool inPlace = false;
    if (!existingKind(path, inPlace, error))
        return false;
    if (inPlace)
        return true;
    std::string target, name;
    if (!linkTarget(path, target, error))
        return false;
    const int fd = makeNewFile(target, name, error);
    if (fd < 0)
        return false;
    close(fd);
    unlink(name.c_str());
    return true;
}

} // namespace fileReplace
