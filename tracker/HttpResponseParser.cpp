/*
 * Feeds each piece either to the header scan or, once the empty line has been seen, straight to
 * bodyPiece. The header scan appends to pending_, resumes from the first new byte and cuts lines
 * at LF, using lineStart_. Each line goes to headerLine, whose first call reads the status line
 * and whose later calls collect headers and Content-length. The empty line hands the bytes after
 * it to bodyPiece, which counts every byte and keeps only a tail.
 */
#include "HttpResponseParser.h"

#include <cctype>

namespace {

// The decimal number at the start of `text`; 0 when it starts with no digit or the number does not
// fit `limit`.
std::int64_t leadingNumber(std::string_view text, std::int64_t limit) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Tests value*10 + digit against limit without overflowing: with limit 999999999,
        // "1234567890" reaches 123456789 > 99999999 at its last digit and gives 0.
        if (value > (limit - (c - '0')) / 10) {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

void HttpResponseParser::feed(std::string_view data) {
    if (headersComplete_) {
        bodyPiece(data);
        return;
    }
    if (tooLong_) {
        return;
    }
    // Held header bytes never exceed one past the limit, however much arrives at once.
    const std::string_view head = data.substr(0, maxHeaderBlock + 1 - pending_.size());
    // Bytes before pending_'s old end were already scanned by earlier calls.
    std::size_t scan = pending_.size();
    pending_.append(head);
    for (; scan < pending_.size(); ++scan) {
        // Index maxHeaderBlock is the block's 65537th byte, so a block whose closing LF is byte
        // 65536 still completes.
        if (scan == maxHeaderBlock) {
            tooLong_ = true;
            status_ = 0;
            contentLength_ = 0;
            headers_ = std::string();
            pending_ = std::string();
            return;
        }
        if (pending_[scan] != '\n') {
            continue;
        }
        // lineStart_ indexes pending_, so a line may span earlier pieces; a CR before the LF is
        // dropped.
        std::string_view line(pending_.data() + lineStart_, scan - lineStart_);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            headersComplete_ = true;
            // The bytes of this piece already copied into pending_ after the empty line go first,
            // then the ones beyond head, so their order is kept.
            bodyPiece(std::string_view(pending_).substr(scan + 1));
            bodyPiece(data.substr(head.size()));
            pending_ = std::string();
            return;
        }
        headerLine(line);
        lineStart_ = scan + 1;
    }
}

void HttpResponseParser::bodyPiece(std::string_view data) {
    bodySize_ += data.size();
    // A piece at least bodyKept_ long replaces everything held with its own last bodyKept_ bytes.
    if (data.size() >= bodyKept_) {
        body_.assign(data.substr(data.size() - bodyKept_));
        return;
    }
    // the front beyond bodyKept_ goes only once the held bytes would pass twice that
    const std::size_t held = body_.size() + data.size();
    // With bodyKept_ 10, holding 12 and adding 6 gives 18, within twice 10, so nothing is cut and
    // body() shows the last 10. Holding 15 and adding 6 gives 21, so the first 11 go and 10
    // remain.
    if (held > bodyKept_ && held - bodyKept_ > bodyKept_)
        body_.erase(0, held - bodyKept_);
    body_.append(data);
}

void HttpResponseParser::headerLine(std::string_view line) {
    if (!statusSeen_) {
        statusSeen_ = true;
        // Second word of the status line, words being separated by runs of spaces.
        auto word = line.find(' ');
        if (word != std::string_view::npos) {
            std::string_view rest = line.substr(word);
            while (!rest.empty() && rest.front() == ' ') {
                rest.remove_prefix(1);
            }
            status_ = static_cast<int>(leadingNumber(rest, 999999999));
        }
        return;
    }
    headers_.append(line);
    headers_.append("\r\n");
    const auto colon = line.find(':');
    // Only the first Content-length counts; its name is matched ignoring case and surrounding
    // blanks.
    if (!contentLengthSeen_ && colon != std::string_view::npos &&
        sameName(trimmed(line.substr(0, colon)), "Content-length")) {
        contentLengthSeen_ = true;
        contentLength_ = leadingNumber(trimmed(line.substr(colon + 1)), INT64_MAX);
    }
}
