#pragma once

#include "RendererSocket.h"

// The renderer's command port at a dotted IPv4 address.
class RendererClient : public RendererSocket {
  public:
    static constexpr std::size_t hostSize = 30;

    RendererClient(const char* host, int port);

    // True when connected; the host text is read as a dotted address, never looked up by name.
    bool connect();

    const char* host() const { return host_; }
    int port() const { return port_; }

  private:
    char host_[hostSize];
    int port_;
};
