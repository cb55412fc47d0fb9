#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits an HTTP/1.0 response, arriving in pieces of any size, into status, header block and body.
// The header block ends at the first empty line, whether lines end in CR LF or in a bare LF; the
// body is everything after it, for as long as the server sends. A header block longer than
// maxHeaderBlock bytes (its empty line included) is not read further: the response then has no
// status, no headers and no body.
class HttpResponseParser {
  public:
    static constexpr std::size_t maxHeaderBlock = 64 * 1024;

    void feed(std::string_view data);

    bool headersComplete() const { return headersComplete_; }
    bool headerBlockTooLong() const { return tooLong_; }
    // The number in the status line's second word; 0 when there is none.
    int status() const { return status_; }
    // The header lines after the status line, each ending in CR LF, without the empty line that ends
    // the block.
    const std::string& headers() const { return headers_; }
    // The "Content-length" header's value, 0 without one (or with one that is not a number).
    std::int64_t contentLength() const { return contentLength_; }
    const std::string& body() const { return body_; }

  private:
    void headerLine(std::string_view line);

    std::string pending_; // header bytes received so far
    std::size_t lineStart_ = 0;
    bool statusSeen_ = false;
    bool headersComplete_ = false;
    bool tooLong_ = false;
    int status_ = 0;
    std::int64_t contentLength_ = 0;
    bool contentLengthSeen_ = false;
    std::string headers_;
    std::string body_;
};
