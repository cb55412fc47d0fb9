#pragma once

#include "qs_multicast_recv.h"

#include <memory>
#include <string>

class qs_krn_switcher;

// One line of the port file: a multicast group and UDP port whose receiver collects node
// datagrams. On each service the datagrams are checked, parsed and handed to their nodes.
class qs_krn_portHandler {
  public:
    qs_krn_portHandler(const char* label, const char* groupAddress, int udpPort, int maxPacketSize,
                       int bufferSize, qs_krn_switcher* owner);
    ~qs_krn_portHandler();
    qs_krn_portHandler(const qs_krn_portHandler&) = delete;
    qs_krn_portHandler& operator=(const qs_krn_portHandler&) = delete;

    void run();
    void stop();
    void service();

    // Reads the node id at the start of `text` (0 when no number stands there). Sets `sentence`
    // to the "$" of a sentence with a right checksum, or to null. Cuts `text` at the "*".
    static int extractSentence(char* text, char*& sentence);
    // Reads the seven fields of `sentence`; on success stores the parsed fix and returns true.
    bool parsePacket(const char* sentence);
    // Checks, parses and applies one datagram text, changing it in place.
    void applyPacket(char* text);

    std::string label;
    std::string groupAddress;
    int udpPort;
    bool running = false;
    qs_krn_portHandler* next = nullptr;
    qs_krn_portHandler* prev = nullptr;
    qs_krn_switcher* owner;
    std::unique_ptr<qs_multicast_recv> receiver;
    double parsedLatitude = 0.0;
    double parsedLongitude = 0.0;
    int parsedUtcMs = 0;
};

// Reads an optionally signed decimal number from the start of `text`, after optional white space,
// up to the first other character; 0 when no digit stands there. Values beyond the int range
// saturate at its ends.
int qs_readDecimal(const char* text);
