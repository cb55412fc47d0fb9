#pragma once

#include <cstddef>

// Thin layer over the POSIX socket calls that the multicast receiver makes.
namespace qs_socket_layer {

constexpr int invalidSocket = -1;

// Starts the socket library once per process; POSIX sockets need no start, so this succeeds.
bool startWinsock();

// Fills `count` bytes at `address` with zero.
void clearBytes(void* address, std::size_t count);

// The first step of opening a receiving socket that failed, and the system's error number for it;
// `step` is null when every step succeeded. `bound` tells that the bind succeeded, so the socket
// still hears what is sent straight to its port when only the join failed; `boundPort` is that
// port as the system reports it (one it chose when the port asked for was 0).
struct OpenFailure {
    const char* step = nullptr;
    int error = 0;
    bool bound = false;
    int boundPort = 0;
};

// Creates a UDP socket, binds it to any interface at the low 16 bits of `udpPort` (a port other
// receivers may share) and joins the group `groupAddress` (dotted IPv4) on any interface; it then
// receives that group's datagrams and those sent straight to the port on a local address or
// broadcast to it, but no other group's. Failures of bind and join do not stop it: the socket is
// returned all the same, and the first step that failed is stored in `failure` when given.
// Returns invalidSocket only when no socket could be created.
int openMulticastLeaf(const char* groupAddress, int udpPort, OpenFailure* failure = nullptr);

// Receives one datagram into `buffer` of `size` bytes. Returns the datagram's full length (which
// may exceed `size` when it was truncated), or -1 on failure.
long receiveDatagram(int sock, char* buffer, std::size_t size);

// Makes a receive that blocks on `sock` return at once, and every later one too.
void wakeReceiver(int sock);

void closeSocket(int sock);

} // namespace qs_socket_layer
