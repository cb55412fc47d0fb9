#pragma once

#include <cstdint>
#include <memory>

class qs_krn_nodeHandler;
class qs_krn_portHandler;

// Manager of the module's nodes and ports: reads the node file and the port file, finds nodes by
// slot and by id, and starts, stops and services all ports together.
class qs_krn_switcher {
  public:
    // Largest node id that a node file may hold.
    static constexpr int maxNodeId = 1000;

    qs_krn_switcher(int maxPacketSize, int bufferSize);
    ~qs_krn_switcher();
    qs_krn_switcher(const qs_krn_switcher&) = delete;
    qs_krn_switcher& operator=(const qs_krn_switcher&) = delete;

    bool loadNodeFile(const char* path);
    bool unloadNodeFile();
    bool loadPortFile(const char* path);
    bool unloadPortFile();

    qs_krn_nodeHandler* nodeAt(unsigned slot) const;
    int nodeIdAt(unsigned slot) const;
    void clearUpdated(unsigned slot);
    qs_krn_nodeHandler* nodeById(int id) const;

    void serviceAllPorts();
    void run();
    void stopAllPorts();
    void setThresholds(double mediumSeconds, double badSeconds);

    std::uint32_t count = 0;
    qs_krn_nodeHandler* nodeList = nullptr;
    std::unique_ptr<qs_krn_nodeHandler*[]> nia;
    std::int32_t maxId = 0;
    std::unique_ptr<qs_krn_nodeHandler*[]> mia;
    std::uint32_t portCount = 0;
    qs_krn_portHandler* portList = nullptr;
    std::unique_ptr<qs_krn_portHandler*[]> ports;
    bool portFileLoaded_ = false;
    bool nodeFileLoaded_ = false;
    std::int32_t maxPacketSize;
    std::int32_t bufferSize;
    std::int32_t mediumMs = 4000;
    std::int32_t badMs = 2000;
};
