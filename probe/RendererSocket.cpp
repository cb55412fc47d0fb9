#include "RendererSocket.h"

#include "SocketStartup.h"

#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

RendererSocket::RendererSocket() {
    if (startWinsock() != 0) {
        std::printf("Sockets cannot be used on this machine.\n");
        std::exit(0);
    }
    // The handle is not checked: a bad one makes the connect fail.
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
}

RendererSocket::~RendererSocket() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

ssize_t RendererSocket::send(const char* text, std::size_t length) {
    std::printf("Sending '''%s'''\n", text);
    std::fflush(stdout);
    // MSG_NOSIGNAL: a renderer that went away must not end the probe; the send just fails.
    return ::send(socket_, text, length, MSG_NOSIGNAL);
}
