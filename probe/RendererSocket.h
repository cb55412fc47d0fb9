#pragma once

#include <cstddef>
#include <sys/types.h>

// One TCP socket, created when the object is built.
class RendererSocket {
  public:
    RendererSocket();
    RendererSocket(const RendererSocket&) = delete;
    RendererSocket& operator=(const RendererSocket&) = delete;
    ~RendererSocket();

    // Echoes the text on standard output, then sends `length` bytes of it; the result of the send.
    ssize_t send(const char* text, std::size_t length);

  protected:
    int socket_ = -1;
};
