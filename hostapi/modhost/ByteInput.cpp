/*
 * Opens and reads the raw byte stream. It can be standard input, which is never closed here, or a
 * named device opened without blocking. When that device is a terminal, it is set to raw 8N1 at
 * one of the listed speeds. Each read call takes what is ready and sorts the outcome into data,
 * nothing ready, a normal end or a failure.
 */
#include "ByteInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Maps a listed baud rate to its termios constant; any other rate, such as 14400, clears ok and
// gives B0.
speed_t speedOf(int baud, bool& ok) {
    ok = true;
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        ok = false;
        return B0;
    }
}
} // namespace

bool ByteInput::isSpeed(int baud) {
    for (int s : speeds)
        if (s == baud)
            return true;
    return false;
}

ByteInput::~ByteInput() {
    if (own_ && fd_ >= 0)
        ::close(fd_);
}

bool ByteInput::openStdin() {
    fd_ = STDIN_FILENO;
    own_ = false;
    path_ = "standard input";
    return true;
}

bool ByteInput::openDevice(const std::string& path, int baud, std::string& error) {
    // O_NONBLOCK lets read return at once when no byte is ready, so the caller waits in poll
    // instead.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Kept before the setup, so a setup that fails still leaves the descriptor for the destructor
    // to close.
    fd_ = fd;
    own_ = true;
    path_ = path;
    terminal_ = isatty(fd);
    if (terminal_) {
        bool ok = false;
        const speed_t speed = speedOf(baud, ok);
        if (!ok) {
            error = "unsupported speed " + std::to_string(baud);
            return false;
        }
        termios t{};
        if (tcgetattr(fd, &t) != 0) {
            error = "cannot set up " + path + ": " + std::strerror(errno);
            return false;
        }
        // Raw mode plus CLOCAL ignores modem lines; clearing CSTOPB, PARENB and CRTSCTS gives one
        // stop bit, no parity and no hardware flow control.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        if (tcsetattr(fd, TCSANOW, &t) != 0) {
            error = "cannot set up " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

ByteInput::Result ByteInput::read(std::string& bytes, std::string& error) {
    char buf[4096];
    bytes.clear();
    // At most 4096 bytes per call; a longer burst arrives over several reads.
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
        bytes.assign(buf, static_cast<size_t>(n));
        return Result::data;
    }
    // An interrupted or empty read counts as nothing ready, so the caller simply waits again.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Result::nothing;
    // The end of standard input, of a regular file or of a pipe is the normal end; a read that fails,
    // or a device given by name that hangs up (its other side closed, a receiver pulled out), is not.
    if (n == 0 && (!own_ || !terminal_))
        return Result::end;
    error = n < 0 ? "reading " + path_ + " failed: " + std::strerror(errno) : path_ + " hung up";
    return Result::failed;
}
