#include "qs_socket_layer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qs_socket_layer {

bool startWinsock() {
    return true;
}

void clearBytes(void* address, std::size_t count) {
    std::memset(address, 0, count);
}

int openMulticastLeaf(const char* groupAddress, int udpPort, OpenFailure* failure) {
    OpenFailure unused;
    OpenFailure& first = failure ? *failure : unused;
    first = OpenFailure{};
    const auto failed = [&first](const char* step) {
        if (!first.step) {
            first.step = step;
            first.error = errno;
        }
    };
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (sock < 0) {
        failed("cannot make the socket");
        return invalidSocket;
    }
    sockaddr_in local;
    clearBytes(&local, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(udpPort & 0xFFFF));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Several receivers share a port (one port, a group per team; two instances on one port file):
    // without this only the first one could bind.
    const int reuse = 1;
    (void)::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        failed("cannot bind");
    } else {
        first.bound = true;
        // The port the system chose when 0 was asked for; should it not say, the one asked for.
        sockaddr_in bound = local;
        socklen_t length = sizeof bound;
        (void)::getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length);
        first.boundPort = ntohs(bound.sin_port);
    }

    // Linux by default hands a socket bound to any address the datagrams of every group that
    // anything on the host joined on this port; a receiver collects only its own group.
    const int allGroups = 0;
    (void)::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_ALL, &allGroups, sizeof allGroups);

    ip_mreq join;
    clearBytes(&join, sizeof join);
    join.imr_multiaddr.s_addr = ::inet_addr(groupAddress);
    join.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
        failed("cannot join the group");
    }
    return sock;
}

long receiveDatagram(int sock, char* buffer, std::size_t size) {
    // MSG_TRUNC makes a datagram socket report the datagram's real length, so a datagram longer
    // than the buffer can be told apart from one that just fits.
    return static_cast<long>(::recv(sock, buffer, size, MSG_TRUNC));
}

void wakeReceiver(int sock) {
    if (sock >= 0) {
        // On an unconnected UDP socket this reports ENOTCONN but still marks the socket shut,
        // which makes a pending recv and every later one return 0 at once.
        (void)::shutdown(sock, SHUT_RDWR);
    }
}

void closeSocket(int sock) {
    if (sock >= 0) {
        ::close(sock);
    }
}

} // namespace qs_socket_layer
