// Feeds arbitrary bytes, in pieces whose sizes come from the input, to the HTTP response parser.
#include "HttpRequest.h"
#include "HttpResponseParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 16;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    HttpResponseParser parser;
    // one that holds only the newest bytes of the body must end with the same newest bytes
    const std::size_t kept = 1 + data[0] / 16;
    HttpResponseParser tail(kept);
    while (!rest.empty()) {
        const std::size_t n = rest.size() < piece ? rest.size() : piece;
        parser.feed(rest.substr(0, n));
        tail.feed(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    if (parser.body().size() > size || parser.headers().size() > size + size) {
        __builtin_trap();
    }
    const std::string_view whole = parser.body();
    if (tail.bodySize() != whole.size() || tail.body() != whole.substr(whole.size() - tail.body().size()) ||
        tail.body().size() != (whole.size() < kept ? whole.size() : kept)) {
        __builtin_trap();
    }
    // The same bytes as a URL must split without trouble too.
    const HttpRequest request =
        HttpRequest::fromUrl(std::string_view(reinterpret_cast<const char*>(data), size));
    if (request.bytes().find("\r\n") != request.target.size() + 13) {
        __builtin_trap();
    }
    return 0;
}
