#pragma once
// Node sentences and datagrams with their right checksum, for the sniffer's tests and benchmarks.

#include <cstdio>
#include <string>

// "$" + body + "*" + the two upper-case hex digits of the XOR of the body's bytes.
inline std::string sentenceOf(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex;
}

// A node datagram: the id, a blank, the sentence of `body` and CR LF.
inline std::string nodeDatagram(int id, const std::string& body) {
    return std::to_string(id) + " " + sentenceOf(body) + "\r\n";
}
