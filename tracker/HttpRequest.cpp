/*
 * Turns a URL into what one GET needs. fromUrl drops any scheme, splits the rest at the first '/'
 * into host part and target, percent-encodes both and reads a port after the host part's first
 * ':'. bytes then assembles the request from target and hostHeader.
 */
#include "HttpRequest.h"

namespace {

bool needsEncoding(unsigned char c) {
    // Controls, space, DEL and every byte above 127.
    if (c <= 0x20 || c >= 0x7f) {
        return true;
    }
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string encodeRequestTarget(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (needsEncoding(c)) {
            out += '%';
            // High nibble first, then low: a space (0x20) becomes "%20".
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        } else {
            out += ch;
        }
    }
    return out;
}

HttpRequest HttpRequest::fromUrl(std::string_view url) {
    HttpRequest r;
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    const auto slash = url.find('/');
    const std::string_view hostPart = url.substr(0, slash);
    // A URL with no '/' after its host, like "host:8080", gets "/" as its target.
    r.target = slash == std::string_view::npos ? std::string("/") : encodeRequestTarget(url.substr(slash));
    r.hostHeader = encodeRequestTarget(hostPart);

    const auto colon = hostPart.find(':');
    r.host = std::string(hostPart.substr(0, colon));
    if (colon != std::string_view::npos) {
        // The number at the start of the text after the colon; none, or 0, means the default port.
        unsigned long port = 0;
        // "host:8080x" gives 8080, and "host:" or "host:0" keeps 80. "host:70000" stops at 70000
        // and marks the port invalid, so no long run of digits can overflow.
        for (std::size_t i = colon + 1; i < hostPart.size() && hostPart[i] >= '0' && hostPart[i] <= '9';
             ++i) {
            port = port * 10 + static_cast<unsigned long>(hostPart[i] - '0');
            if (port > 65535) {
                r.portValid = false;
                break;
            }
        }
        if (r.portValid && port != 0) {
            r.port = static_cast<std::uint16_t>(port);
        }
    }
    return r;
}

std::string HttpRequest::bytes() const {
    return "GET " + target + " HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en\r\nHost: " + hostHeader +
           "\r\n\r\n";
}
