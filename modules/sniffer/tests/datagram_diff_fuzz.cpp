// Differential: the port's own field reading against the fields read with their scan patterns by
// the C library, on arbitrary datagrams. Same node id, same accept or refuse, and the same
// latitude, longitude and milliseconds, bit for bit. The port reads under a locale whose decimal
// point is a comma where the system has one, as a host may set; the patterns read under the C
// locale.
#include "qs_krn_portHandler.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

struct Fix {
    double latitude = 0.0;
    double longitude = 0.0;
    int utcMs = 0;
};

std::int32_t millisOf(double seconds) {
    const double ms = seconds * 1000.0;
    if (!(ms > -2147483649.0 && ms < 2147483648.0)) {
        return INT_MIN;
    }
    return static_cast<std::int32_t>(ms);
}

double toDegrees(double raw) {
    const double deg = std::floor(raw * 0.01);
    return deg + (raw - deg * 100) * 0.016666666666666666;
}

// The sentence read with "$%5s", "%lf", "%1[nNsS]", "%lf", "%1[eEwW]", "%2d%2d%lf", "%1[aAvV]" and
// "%1[aAdDnN]", field by field.
bool readByPatterns(const char* sentence, Fix& fix) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    struct CLocale {
        locale_t previous = uselocale(cLocale);
        ~CLocale() { uselocale(previous); }
    } const c;
    const char* fields[7] = {};
    int set = 0;
    for (const char* p = sentence; *p != '\0' && set < 7; ++p) {
        if (*p != ',') {
            continue;
        }
        if (p[1] == ',') {
            break;
        }
        fields[set++] = p + 1;
    }
    if (set < 7) {
        return false;
    }
    char identifier[6];
    (void)std::sscanf(sentence, "$%5s", identifier);
    double lat = 0.0;
    double lon = 0.0;
    char ns[2] = {};
    char ew[2] = {};
    char letter[2];
    int h = 0;
    int m = 0;
    double s = 0.0;
    auto letterOk = [&](const char* f, const char* pattern, char* out) {
        return *f == '\0' || std::sscanf(f, pattern, out) == 1;
    };
    if (!(*fields[0] == '\0' || std::sscanf(fields[0], "%lf", &lat) == 1) ||
        !letterOk(fields[1], "%1[nNsS]", ns) ||
        !(*fields[2] == '\0' || std::sscanf(fields[2], "%lf", &lon) == 1) ||
        !letterOk(fields[3], "%1[eEwW]", ew) || std::sscanf(fields[4], "%2d%2d%lf", &h, &m, &s) != 3 ||
        !letterOk(fields[5], "%1[aAvV]", letter) || !letterOk(fields[6], "%1[aAdDnN]", letter)) {
        return false;
    }
    fix.latitude = toDegrees(lat);
    fix.longitude = toDegrees(lon);
    if (ns[0] != 'n' && ns[0] != 'N') {
        fix.latitude = -fix.latitude;
    }
    if (ew[0] != 'e' && ew[0] != 'E') {
        fix.longitude = -fix.longitude;
    }
    // Only a time of day (second 60 being a leap second) and a place on Earth are a fix.
    if (h < 0 || h > 23 || m < 0 || m > 59 || std::isnan(s) || s < 0.0 || s >= 61.0 ||
        std::isnan(fix.latitude) || std::isnan(fix.longitude) || std::fabs(fix.latitude) > 90.0 ||
        std::fabs(fix.longitude) > 180.0) {
        return false;
    }
    fix.utcMs = static_cast<int>(static_cast<std::uint32_t>((h * 60 + m) * 60000) +
                                 static_cast<std::uint32_t>(millisOf(s)));
    return true;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)std::setlocale(LC_ALL, "de_DE.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> text(data, data + (size > 4999 ? 4999 : size));
    text.push_back('\0');

    // "%d" where its value fits an int (beyond that the pattern's result is undefined).
    long patternId = 0;
    if (std::sscanf(text.data(), "%ld", &patternId) != 1) {
        patternId = 0;
    }
    // The sentence part is compared on the bytes as they came too, so that inputs without a right
    // checksum still reach the field reading.
    std::vector<char> raw = text;
    char* sentence = nullptr;
    const int id = qs_krn_portHandler::extractSentence(text.data(), sentence);
    if (patternId >= INT_MIN && patternId <= INT_MAX && patternId != id) {
        std::abort();
    }
    qs_krn_portHandler port("p", "239.1.1.1", 5000, 250, 20, nullptr);
    for (const char* s : {static_cast<const char*>(raw.data()), static_cast<const char*>(sentence)}) {
        if (!s) {
            continue;
        }
        Fix expected;
        const bool byPatterns = readByPatterns(s, expected);
        if (port.parsePacket(s) != byPatterns) {
            std::abort();
        }
        if (byPatterns &&
            (!sameBits(port.parsedLatitude, expected.latitude) ||
             !sameBits(port.parsedLongitude, expected.longitude) || port.parsedUtcMs != expected.utcMs)) {
            std::abort();
        }
    }
    return 0;
}
