#pragma once

#include "qs_packet_buffer.h"
#include "qs_semaphore.h"
#include "qs_socket_layer.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// Receives the datagrams of one multicast group and port on a thread of its own into a double
// packet buffer. The thread fills `back`; the host side swaps the buffers and reads `front`.
class qs_multicast_recv {
  public:
    // Bytes of the one receive buffer of the thread; a text keeps at most one byte less.
    static constexpr int receiveBufferSize = 5000;

    qs_multicast_recv(const char* groupAddress, int udpPort, int maxPacketSize, int bufferSize);
    virtual ~qs_multicast_recv();
    qs_multicast_recv(const qs_multicast_recv&) = delete;
    qs_multicast_recv& operator=(const qs_multicast_recv&) = delete;

    void run();
    void stopThread();
    void swapBuffers();
    char* nextPacket();
    char* pushPacket(const char* text);
    void lock();
    void unlock();
    void openSocket();
    void closeSocket();
    // Receives one datagram into `buffer` (receiveBufferSize bytes) and returns its text, or
    // null when the receive failed or the datagram did not fit.
    char* receive(char* buffer);

    bool isRunning() const { return runThread_cb_handle_ != nullptr; }

    std::unique_ptr<qs_packet_buffer> front;
    std::unique_ptr<qs_packet_buffer> back;
    std::string groupAddress;
    int udpPort;
    int maxPacketSize;
    int bufferSize;
    qs_semaphore semaphore;
    std::unique_ptr<std::thread> runThread_cb_handle_;
    int sock;
    // Why the socket of the last openSocket cannot hear, if it cannot; host side only.
    qs_socket_layer::OpenFailure openFailure;

  private:
    static void runThread_cb(qs_multicast_recv* receiver);
    void runingThread();
    char* receive(char* buffer, bool& failed);

    std::atomic<bool> stopping_{false};
};
