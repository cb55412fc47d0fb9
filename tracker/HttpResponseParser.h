#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits an HTTP/1.0 response, arriving in pieces of any size, into status, header block and body.
// The header block ends at the first empty line, whether lines end in CR LF or in a bare LF; the
// body is everything after it, for as long as the server sends; only its newest bodyKept bytes are
// held, so a reply that never ends costs no more than that. A header block longer than
// maxHeaderBlock bytes (its empty line included) is not read further: the response then has no
// status, no headers and no body.
class HttpResponseParser {
  public:
    static constexpr std::size_t maxHeaderBlock = 64 * 1024;

    explicit HttpResponseParser(std::size_t bodyKept = SIZE_MAX) : bodyKept_(bodyKept) {}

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
    // The newest bodyKept bytes of the body.
    std::string_view body() const {
        return std::string_view(body_).substr(body_.size() > bodyKept_ ? body_.size() - bodyKept_ : 0);
    }
    // The number of body bytes received, held or not.
    std::uint64_t bodySize() const { return bodySize_; }

  private:
    void headerLine(std::string_view line);
    void bodyPiece(std::string_view data);

    std::string pending_; // header bytes received so far
    std::size_t lineStart_ = 0;
    bool statusSeen_ = false;
    bool headersComplete_ = false;
    bool tooLong_ = false;
    int status_ = 0;
    std::int64_t contentLength_ = 0;
    bool contentLengthSeen_ = false;
    std::string headers_;
    std::size_t bodyKept_;
    std::string body_; // the body's newest bytes: up to twice bodyKept_, so that the front is cut rarely
    std::uint64_t bodySize_ = 0;
};
