#pragma once

#include "GpsSentenceSink.h"

#include <array>
#include <string>
#include <string_view>

// Assembles raw receiver bytes into NMEA lines and reads the GSV, GLL and GGA sentences into
// the five output values. Plain value type: a copy continues a half-assembled line.
class GpsSentenceReader {
  public:
    static constexpr int lineCapacity = 200;
    static constexpr int positionCapacity = 100;

    // Feeds one received chunk; every completed non-empty line is echoed (when debugging) and
    // parsed, with the results announced through the sink.
    void receiveBytes(std::string_view chunk, GpsSentenceSink& sink);
    // Parses the line held in lineBuffer.
    void parseSentence(GpsSentenceSink& sink);

    std::array<char, lineCapacity> lineBuffer{};
    std::array<char, positionCapacity> latitudeBuffer{};
    std::array<char, positionCapacity> longitudeBuffer{};
    int lineLength = 0;
    int debugEnabled = 0;
    std::string latitudeText;
    std::string longitudeText;
    int satellitesInView = 0;
    double latitudeDecimal = 10.0;
    double longitudeDecimal = 20.0;

  private:
    bool copyField(std::string_view sentence, int& p, std::array<char, positionCapacity>& text);
    void convertToDecimal();
};
