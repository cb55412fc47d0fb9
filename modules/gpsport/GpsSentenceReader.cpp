#include "GpsSentenceReader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

namespace {

constexpr int lineLimit = 199;       // characters a line keeps; the rest up to its end is dropped
constexpr int lastFieldColumn = 100; // a position field may not reach this column
constexpr int fieldTextLimit = 50;   // characters a position text may hold while copying
constexpr int scratchPlaces = 8;

using Scratch = std::array<char, scratchPlaces>;

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves past leading white space and one sign, as the C library's number readers do; true for "-".
bool skipSpaceAndSign(std::string_view s, size_t& i) {
    while (i < s.size() && isWhite(s[i]))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        return s[i++] == '-';
    return false;
}

// Leading decimal integer after white space, like the C library's atoi but clamped to int.
int readInteger(std::string_view s) {
    size_t i = 0;
    const bool negative = skipSpaceAndSign(s, i);
    long long value = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Longest leading decimal number (sign, digits with an optional point, optional exponent) of a
// scratch text, read up to its first empty place and never beyond its last place; 0 when none.
double readDecimal(const Scratch& scratch) {
    const char* end = std::find(scratch.begin(), scratch.end(), '\0');
    std::string_view s(scratch.data(), static_cast<size_t>(end - scratch.data()));
    size_t i = 0;
    const bool negative = skipSpaceAndSign(s, i);
    const size_t start = i;
    size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i)
        ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && isDigit(s[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return 0.0;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            expNegative = s[j] == '-';
            ++j;
        }
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
            negativeExponent = expNegative;
        }
    }
    std::string_view number = s.substr(start, i - start);
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    (void)ptr;
    return negative ? -value : value;
}

// Splits a position text into degrees, minutes and fraction by column and combines them.
// minutesColumn is the first minutes column (3 for latitude, 4 for longitude); the column
// before it is the inserted space and is not used.
double toDegrees(const std::string& text, size_t minutesColumn) {
    Scratch degrees{}, minutes{}, fraction{};
    const size_t fractionColumn = minutesColumn + 2;
    for (size_t c = 0; c < text.size(); ++c) {
        const char ch = text[c];
        if (ch == ' ')
            continue;
        if (c + 1 < minutesColumn)
            degrees[c] = ch;
        else if (c + 1 == minutesColumn)
            continue;
        else if (c < fractionColumn)
            minutes[c - minutesColumn] = ch;
        else if (c - fractionColumn < fraction.size())
            fraction[c - fractionColumn] = ch;
        // places beyond the fraction's eighth are not kept
    }
    return readDecimal(degrees) + (readDecimal(minutes) + readDecimal(fraction)) / 60.0;
}

} // namespace

void GpsSentenceReader::receiveBytes(std::string_view chunk, GpsSentenceSink& sink) {
    if (lineLength < 0 || lineLength > lineLimit)
        lineLength = 0;
    for (const char c : chunk) {
        if (c == '\n' || c == '\r') {
            if (lineLength > 0) {
                if (debugEnabled != 0)
                    sink.debug(std::string_view(lineBuffer.data(), strnlen(lineBuffer.data(), lineLength)));
                parseSentence(sink);
            }
            lineLength = 0;
            continue;
        }
        // A full line drops its further characters up to its line end, in this chunk or later
        // ones, so that long proprietary sentences cost only themselves.
        if (lineLength >= lineLimit)
            continue;
        lineBuffer[lineLength] = c;
        ++lineLength;
        lineBuffer[lineLength] = '\0';
    }
}

// Columns count from the start of the sentence text, the line without its "$GP" prefix; below
// each sentence, the number of each field stands at its first column.
//
//   column  0         1         2         3
//           0123456789012345678901234567890123456
//   GSV     GSV,3,1,11,03,03,111,00              satellites in view (3) at column 8, when
//           0   1 2 3  4  5  6   7               fields 1 and 2 are one character each
//   GLL     GLL,4916.45,N,12311.12,W,225444,A    latitude (1) from column 4, its hemisphere (2),
//           0   1       2 3        4 5      6    longitude (3), its hemisphere (4)
//   GGA     GGA,123519,4807.038,N,01131.000,E,1  time (1) from column 4, passed over up to its
//           0   1      2        3 4         5 6  comma; latitude (2) to hemisphere (5) as GLL
void GpsSentenceReader::parseSentence(GpsSentenceSink& sink) {
    const int held = std::clamp(lineLength, 0, lineLimit);
    std::string_view sentence(lineBuffer.data(), strnlen(lineBuffer.data(), held));
    if (sentence.substr(0, 3) == "$GP")
        sentence.remove_prefix(3);
    const std::string_view tag = sentence.substr(0, 3);

    if (tag == "GSV") {
        satellitesInView = sentence.size() < 9 ? 0 : readInteger(sentence.substr(8));
        sink.broadcast(satellitesOutput);
        return;
    }
    if (tag != "GLL" && tag != "GGA")
        return;

    int p = 4; // column 3 is taken to be the comma behind the tag
    if (tag == "GGA") {
        while (p < static_cast<int>(sentence.size()) && sentence[p] != ',')
            ++p;
        if (p >= static_cast<int>(sentence.size()))
            return;
        ++p;
    }
    if (!copyField(sentence, p, latitudeBuffer))
        return;
    latitudeText = latitudeBuffer.data();
    sink.broadcast(latitudeTextOutput);
    if (!copyField(sentence, p, longitudeBuffer))
        return;
    longitudeText = longitudeBuffer.data();
    sink.broadcast(longitudeTextOutput);
    convertToDecimal();
    sink.broadcast(latitudeDegreesOutput);
    sink.broadcast(longitudeDegreesOutput);
}

// Copies the field at column p into text, with a space in front of the two characters before
// each point, then a space and the hemisphere letter. Leaves p at the next field. False when
// the sentence is to be abandoned. The GGA latitude above, from p = 11:
//
//   copied "4807."     text "48 07."       "07" one place right, a space before it
//   copied "4807.038"  text "48 07.038"    the comma at column 19 ends the field
//   hemisphere         text "48 07.038 N"  the letter at column 20; p = 22, the longitude's start
bool GpsSentenceReader::copyField(std::string_view sentence, int& p,
                                  std::array<char, positionCapacity>& text) {
    const int size = static_cast<int>(sentence.size());
    int length = 0;
    text[0] = '\0';
    for (;;) {
        if (p < 0 || p >= size)
            return false;
        const char c = sentence[p];
        if (c == ',')
            break;
        text[length++] = c;
        ++p;
        if (p > lastFieldColumn || length > fieldTextLimit)
            return false;
        if (c == '.') {
            // With fewer than two characters before the point, the space goes in front of them all.
            const int point = length - 1;
            const int from = std::max(0, point - 2);
            std::memmove(&text[from + 1], &text[from], static_cast<size_t>(point - from));
            text[from] = ' ';
            text[point + 1] = '.';
            ++length;
        }
        text[length] = '\0';
    }
    ++p;
    text[length++] = ' ';
    if (p < size)
        text[length++] = sentence[p];
    text[length] = '\0';
    p += 2;
    return true;
}

void GpsSentenceReader::convertToDecimal() {
    latitudeDecimal = toDegrees(latitudeText, 3);
    longitudeDecimal = toDegrees(longitudeText, 4);
}
