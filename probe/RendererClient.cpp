/*
 * Connects the inherited TCP socket to the address and port given at construction. The address is
 * copied into a fixed, zero-filled buffer, cut to 29 characters, and parsed as a dotted IPv4
 * address only when connecting.
 */
#include "RendererClient.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

RendererClient::RendererClient(const char* host, int port) : port_(port) {
    std::memset(host_, 0, sizeof host_);
    std::strncpy(host_, host, hostSize - 1);
}

bool RendererClient::connect() {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = inet_addr(host_);
    return ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != -1;
}
