#include "qs_multicast_recv.h"

#include "QS_OLog.h"
#include "qs_socket_layer.h"

#include <chrono>
#include <exception>
#include <utility>

namespace {

// How long the receive thread rests after a failed receive, so that a socket that keeps failing
// does not keep a core busy.
constexpr std::chrono::milliseconds failurePause{10};

std::uint32_t slotCount(int bufferSize) {
    return bufferSize < 0 ? 0u : static_cast<std::uint32_t>(bufferSize);
}

} // namespace

qs_multicast_recv::qs_multicast_recv(const char* groupAddress_, int udpPort_, int maxPacketSize_,
                                     int bufferSize_)
    : front(std::make_unique<qs_packet_buffer>(maxPacketSize_, slotCount(bufferSize_))),
      back(std::make_unique<qs_packet_buffer>(maxPacketSize_, slotCount(bufferSize_))),
      groupAddress(groupAddress_ ? groupAddress_ : ""), udpPort(udpPort_), maxPacketSize(maxPacketSize_),
      bufferSize(bufferSize_), sock(qs_socket_layer::invalidSocket) {
    QS_LOG("receiver for %s:%d created", groupAddress.c_str(), udpPort);
}

qs_multicast_recv::~qs_multicast_recv() {
    stopThread();
    QS_LOG("receiver for %s:%d destroyed", groupAddress.c_str(), udpPort);
}

void qs_multicast_recv::run() {
    if (runThread_cb_handle_) {
        return; // one thread per receiver
    }
    openSocket();
    stopping_.store(false);
    try {
        runThread_cb_handle_ = std::make_unique<std::thread>(&qs_multicast_recv::runThread_cb, this);
    } catch (const std::exception&) {
        // No thread: nothing will ever stop one, so the socket is not kept either.
        closeSocket();
    }
}

void qs_multicast_recv::stopThread() {
    if (!runThread_cb_handle_) {
        return;
    }
    // The thread is asked to leave and woken out of its receive, never killed: it may hold the
    // semaphore or be halfway through storing a datagram.
    stopping_.store(true);
    qs_socket_layer::wakeReceiver(sock);
    runThread_cb_handle_->join();
    runThread_cb_handle_.reset();
    closeSocket();
}

void qs_multicast_recv::swapBuffers() {
    lock();
    std::swap(front, back);
    front->readIndex = 0;
    back->writeIndex = 0;
    unlock();
}

char* qs_multicast_recv::nextPacket() {
    qs_packet_buffer& b = *front;
    if (b.readIndex >= b.writeIndex) {
        return nullptr;
    }
    return b.slots[b.readIndex++];
}

char* qs_multicast_recv::pushPacket(const char* text) {
    lock();
    char* slot = back->push(text);
    unlock();
    return slot;
}

void qs_multicast_recv::lock() {
    semaphore.acquire();
}

void qs_multicast_recv::unlock() {
    semaphore.release();
}

void qs_multicast_recv::openSocket() {
    sock = qs_socket_layer::openMulticastLeaf(groupAddress.c_str(), udpPort, &openFailure);
    QS_LOG("socket %d joined %s:%d", sock, groupAddress.c_str(), udpPort);
}

void qs_multicast_recv::closeSocket() {
    qs_socket_layer::closeSocket(sock);
    sock = qs_socket_layer::invalidSocket;
}

char* qs_multicast_recv::receive(char* buffer) {
    bool failed = false;
    return receive(buffer, failed);
}

char* qs_multicast_recv::receive(char* buffer, bool& failed) {
    const long n = qs_socket_layer::receiveDatagram(sock, buffer, receiveBufferSize);
    failed = n < 0;
    if (n < 0 || n > receiveBufferSize) {
        return nullptr;
    }
    buffer[n == receiveBufferSize ? receiveBufferSize - 1 : n] = '\0';
    return buffer;
}

void qs_multicast_recv::runThread_cb(qs_multicast_recv* receiver) {
    receiver->runingThread();
}

void qs_multicast_recv::runingThread() {
    char buffer[receiveBufferSize];
    while (!stopping_.load()) {
        bool failed = false;
        char* text = receive(buffer, failed);
        if (stopping_.load()) {
            break; // the wake-up itself reads as an empty datagram
        }
        if (text) {
            pushPacket(text);
        } else if (failed) {
            std::this_thread::sleep_for(failurePause);
        }
    }
}
