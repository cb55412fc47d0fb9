#include "qs_krn_portHandler.h"

#include "QS_OLog.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_switcher.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <system_error>

namespace {

constexpr int fieldCount = 7;
constexpr double minutesToDegrees = 0.016666666666666666;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ddmm.mmmm (or dddmm.mmmm) to degrees.
double toDegrees(double raw) {
    const double deg = std::floor(raw * 0.01);
    return deg + (raw - deg * 100) * minutesToDegrees;
}

// Reading a field the way its scan pattern does, without the C library's formatted scanner for the
// common forms: plain decimal numbers, read with std::from_chars. Anything rarer (white space in
// front, exponents, hexadecimal, "inf", "nan", values out of range) is left to the pattern itself,
// for that field only, run under the C locale: the host may have set one whose decimal point is a
// comma, and the pattern would then stop at the ".".

// The C locale for this thread while it lives. The locale object is made once; switching is a few
// thread-local stores.
class CLocaleScope {
  public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    static locale_t cLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
        return c;
    }
    locale_t previous_;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "%lf" on a field that begins with [+-]digits[.digits] (at least one digit) not followed by an
// exponent or a hexadecimal mark. Sets `end` behind the number; false when the field is not of
// that form, so the pattern must read it.
bool scanPlainReal(const char* field, double& value, const char*& end) {
    const char* p = field;
    const char* first = field;
    if (*p == '+') {
        first = ++p; // from_chars takes no plus sign
    } else if (*p == '-') {
        ++p;
    }
    const char* digits = p;
    while (isDigit(*p)) {
        ++p;
    }
    std::size_t count = static_cast<std::size_t>(p - digits);
    if (*p == '.') {
        ++p;
        const char* fraction = p;
        while (isDigit(*p)) {
            ++p;
        }
        count += static_cast<std::size_t>(p - fraction);
    }
    if (count == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') {
        return false;
    }
    double v = 0.0;
    const auto [at, ec] = std::from_chars(first, p, v, std::chars_format::fixed);
    if (ec != std::errc() || at != p) {
        return false; // out of range: the pattern gives what the C library gives
    }
    value = v;
    end = p;
    return true;
}

// A present field that is empty because the sentence ends behind its comma counts as read.
bool readReal(const char* field, double& value) {
    if (*field == '\0') {
        return true;
    }
    const char* end = nullptr;
    if (scanPlainReal(field, value, end)) {
        return true;
    }
    const CLocaleScope c;
    return std::sscanf(field, "%lf", &value) == 1;
}

// "%1[...]": the field's first character, one of `letters`.
bool readLetter(const char* field, const char* letters, char& letter) {
    if (*field == '\0') {
        return true;
    }
    if (std::strchr(letters, *field) == nullptr) {
        return false;
    }
    letter = *field;
    return true;
}

// "%2d%2d%lf": hhmm as four digits, then the seconds as a plain real number; any other form is
// left to the pattern.
bool readTime(const char* field, int& hours, int& minutes, double& seconds) {
    if (isDigit(field[0]) && isDigit(field[1]) && isDigit(field[2]) && isDigit(field[3])) {
        const char* end = nullptr;
        double s = 0.0;
        if (scanPlainReal(field + 4, s, end)) {
            hours = (field[0] - '0') * 10 + (field[1] - '0');
            minutes = (field[2] - '0') * 10 + (field[3] - '0');
            seconds = s;
            return true;
        }
    }
    const CLocaleScope c;
    return std::sscanf(field, "%2d%2d%lf", &hours, &minutes, &seconds) == 3;
}

} // namespace

int qs_readDecimal(const char* text) {
    while (isSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value <= static_cast<std::int64_t>(INT_MAX) + 1) {
            value = value * 10 + (*text - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

qs_krn_portHandler::qs_krn_portHandler(const char* label_, const char* groupAddress_, int udpPort_,
                                       int maxPacketSize, int bufferSize, qs_krn_switcher* owner_)
    : label(label_ ? label_ : ""), groupAddress(groupAddress_ ? groupAddress_ : ""), udpPort(udpPort_),
      owner(owner_), receiver(std::make_unique<qs_multicast_recv>(groupAddress.c_str(), udpPort,
                                                                  maxPacketSize, bufferSize)) {
    QS_LOG("port %s %s:%d created", label.c_str(), groupAddress.c_str(), udpPort);
}

qs_krn_portHandler::~qs_krn_portHandler() {
    stop();
    QS_LOG("port %s destroyed", label.c_str());
}

void qs_krn_portHandler::run() {
    if (running) {
        return;
    }
    receiver->run();
    running = true;
    // It counts as running all the same; the user is told once per start why it hears nothing, or,
    // when only the join failed, what it still hears.
    if (const qs_socket_layer::OpenFailure& failure = receiver->openFailure; failure.step) {
        const std::string port =
            "JKRN_packet_sniffer: port " + label + " (" + groupAddress + ":" + std::to_string(udpPort) + ") ";
        const std::string reason = std::generic_category().message(failure.error);
        const std::string line = failure.bound
                                     ? port + "cannot join the group " + groupAddress + ": " + reason +
                                           "; only datagrams sent to this machine's port " +
                                           std::to_string(failure.boundPort) + " arrive\n"
                                     : port + "cannot hear: " + failure.step + ": " + reason + "\n";
        // One write of the whole line, so that it never mixes with other output.
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void qs_krn_portHandler::stop() {
    if (running) {
        receiver->stopThread();
    }
    running = false;
}

void qs_krn_portHandler::service() {
    if (!running) {
        return;
    }
    receiver->swapBuffers();
    while (char* text = receiver->nextPacket()) {
        applyPacket(text);
    }
}

void qs_krn_portHandler::applyPacket(char* text) {
    char* sentence = nullptr;
    const int id = extractSentence(text, sentence);
    if (!sentence || !parsePacket(sentence)) {
        return;
    }
    qs_krn_nodeHandler* node = owner ? owner->nodeById(id) : nullptr;
    if (node) {
        node->updateFix(parsedLatitude, parsedLongitude, parsedUtcMs);
    }
}

int qs_krn_portHandler::extractSentence(char* text, char*& sentence) {
    sentence = nullptr;
    const int id = qs_readDecimal(text);
    char* dollar = text;
    while (*dollar != '\0' && *dollar != '$') {
        ++dollar;
    }
    if (*dollar != '$') {
        return id;
    }
    char* star = dollar + 1;
    while (*star != '\0' && *star != '*') {
        ++star;
    }
    if (*star != '*') {
        return id;
    }
    *star = '\0';
    unsigned char sum = 0;
    for (const char* p = dollar + 1; p < star; ++p) {
        sum ^= static_cast<unsigned char>(*p);
    }
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    const char c1 = star[1];
    // star[2] is read only when star[1] is a digit, so never beyond the text's end.
    if ((c1 == lower[sum >> 4] && star[2] == lower[sum & 15]) ||
        (c1 == upper[sum >> 4] && star[2] == upper[sum & 15])) {
        sentence = dollar;
    }
    return id;
}

// A node datagram and the fields of its sentence, as extractSentence leaves it (cut at the "*"):
//
//   17 $GPGLL,4916.45,N,12311.12,W,225444,A,A*5C\r\n
//   |  |      |       | |        | |      | | |
//   |  |      1       2 3        4 5      6 7 checksum: XOR of the bytes between "$" and "*"
//   |  identifier, not read
//   node id
//
//   1  latitude   ddmm.mmmm    "%lf"        4916.45   -> 49 deg 16.45 min
//   2  N or S                  "%1[nNsS]"
//   3  longitude  dddmm.mmmm   "%lf"        12311.12  -> 123 deg 11.12 min
//   4  E or W                  "%1[eEwW]"
//   5  UTC        hhmmss.sss   "%2d%2d%lf"  225444    -> 22:54:44.000
//   6  status     A or V       "%1[aAvV]"
//   7  mode       A, D or N    "%1[aAdDnN]"  may be empty when the "*" follows its comma
bool qs_krn_portHandler::parsePacket(const char* sentence) {
    // Field k begins behind the k-th comma. A comma followed by another comma makes that field
    // and every later one absent; a comma at the very end gives a present, empty field.
    const char* fields[fieldCount] = {};
    int set = 0;
    for (const char* p = sentence; *p != '\0' && set < fieldCount; ++p) {
        if (*p != ',') {
            continue;
        }
        if (p[1] == ',') {
            break;
        }
        fields[set++] = p + 1;
    }
    if (set < fieldCount) {
        return false;
    }

    double rawLatitude = 0.0;
    double rawLongitude = 0.0;
    char northSouth = '\0';
    char eastWest = '\0';
    char unused = '\0';
    int hours = 0;
    int minutes = 0;
    double seconds = 0.0;
    if (!readReal(fields[0], rawLatitude) || !readLetter(fields[1], "nNsS", northSouth) ||
        !readReal(fields[2], rawLongitude) || !readLetter(fields[3], "eEwW", eastWest) ||
        !readTime(fields[4], hours, minutes, seconds) || !readLetter(fields[5], "aAvV", unused) ||
        !readLetter(fields[6], "aAdDnN", unused)) {
        return false;
    }

    double latitude = toDegrees(rawLatitude);
    double longitude = toDegrees(rawLongitude);
    if (northSouth != 'n' && northSouth != 'N') {
        latitude = -latitude;
    }
    if (eastWest != 'e' && eastWest != 'E') {
        longitude = -longitude;
    }
    // A time that is no time of day, or a place that is not on Earth, is a broken datagram: taken,
    // it would stand as the node's position, or as a time of day that holds back its real fixes.
    // Second 60 is a leap second.
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || !(seconds >= 0.0 && seconds < 61.0) ||
        !(std::fabs(latitude) <= 90.0) || !(std::fabs(longitude) <= 180.0)) {
        return false;
    }
    parsedLatitude = latitude;
    parsedLongitude = longitude;
    parsedUtcMs = (hours * 60 + minutes) * 60000 + static_cast<int>(seconds * 1000.0);
    return true;
}
