#include "qs_krn_portHandler.h"

#include "QS_OLog.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_switcher.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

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

// Seconds times 1000 truncated toward zero into 32 bits. A value that does not fit (or NaN)
// gives INT_MIN, as the processor's own truncating conversion does, instead of undefined
// behaviour.
std::int32_t millisOf(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms > -2147483649.0 && ms < 2147483648.0)) {
        return INT_MIN;
    }
    return static_cast<std::int32_t>(ms);
}

// A present field that is empty because the sentence ends behind its comma counts as read.
bool readLetter(const char* field, const char* pattern) {
    if (*field == '\0') {
        return true;
    }
    char letter[2];
    return std::sscanf(field, pattern, letter) == 1;
}

bool readReal(const char* field, double& value) {
    if (*field == '\0') {
        return true;
    }
    return std::sscanf(field, "%lf", &value) == 1;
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

    char identifier[6];
    (void)std::sscanf(sentence, "$%5s", identifier);
    double rawLatitude = 0.0;
    double rawLongitude = 0.0;
    char northSouth[2] = {};
    char eastWest[2] = {};
    int hours = 0;
    int minutes = 0;
    double seconds = 0.0;
    if (!readReal(fields[0], rawLatitude)) {
        return false;
    }
    if (*fields[1] != '\0' && std::sscanf(fields[1], "%1[nNsS]", northSouth) != 1) {
        return false;
    }
    if (!readReal(fields[2], rawLongitude)) {
        return false;
    }
    if (*fields[3] != '\0' && std::sscanf(fields[3], "%1[eEwW]", eastWest) != 1) {
        return false;
    }
    if (std::sscanf(fields[4], "%2d%2d%lf", &hours, &minutes, &seconds) != 3) {
        return false;
    }
    if (!readLetter(fields[5], "%1[aAvV]") || !readLetter(fields[6], "%1[aAdDnN]")) {
        return false;
    }

    double latitude = toDegrees(rawLatitude);
    double longitude = toDegrees(rawLongitude);
    if (northSouth[0] != 'n' && northSouth[0] != 'N') {
        latitude = -latitude;
    }
    if (eastWest[0] != 'e' && eastWest[0] != 'E') {
        longitude = -longitude;
    }
    // 32-bit arithmetic that wraps like the processor's, for hours and minutes out of range.
    const std::uint32_t ms = static_cast<std::uint32_t>((hours * 60 + minutes) * 60000) +
                             static_cast<std::uint32_t>(millisOf(seconds));
    parsedLatitude = latitude;
    parsedLongitude = longitude;
    parsedUtcMs = static_cast<int>(ms);
    return true;
}
