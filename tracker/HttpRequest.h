#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where one GET goes and the exact bytes it writes, taken from a URL of the form
// [scheme://]host[:port][/path?query].
struct HttpRequest {
    std::string host;       // what the connection goes to: the host part before any ':'
    std::string hostHeader; // the host part as the URL gives it, port included
    std::uint16_t port = 80;
    bool portValid = true; // false when the URL names a port no socket can reach
    std::string target;    // the path with its query, "/" when the URL has none

    static HttpRequest fromUrl(std::string_view url);

    // Request line, "Accept", "Accept-Language" and "Host", each ending in CR LF, then the empty line.
    std::string bytes() const;
};

// Replaces each byte that may not stand in a request line (controls, space, bytes above 127 and
// " < > \ ^ ` { | }) by '%' and two upper-case hex digits; every other byte stays as it is.
std::string encodeRequestTarget(std::string_view text);
