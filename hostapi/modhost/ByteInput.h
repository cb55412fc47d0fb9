#pragma once

#include <string>

// The raw byte stream modhost reads: standard input, or a device (a serial port is switched to
// raw 8N1 at the given speed). Owns the descriptor it opened.
class ByteInput {
  public:
    // The speeds a serial device can be set to, in bits per second.
    static constexpr int speeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    static bool isSpeed(int baud);

    ByteInput() = default;
    ~ByteInput();
    ByteInput(const ByteInput&) = delete;
    ByteInput& operator=(const ByteInput&) = delete;

    bool openStdin();
    // False with a reason in error when the device cannot be opened or set up.
    bool openDevice(const std::string& path, int baud, std::string& error);
    int fd() const { return fd_; }
    // Whether the device opened is a terminal (a serial port), whose speed is set.
    bool isTerminal() const { return terminal_; }
    // Result of one read: bytes (possibly none when nothing was ready), the end of the input, or a
    // failure (a read error, a device that hangs up), with the reason in error.
    enum class Result { data, nothing, end, failed };
    Result read(std::string& bytes, std::string& error);

  private:
    int fd_ = -1;
    bool own_ = false;
    bool terminal_ = false;
    std::string path_;
};
