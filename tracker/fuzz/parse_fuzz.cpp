// Feeds arbitrary serial text through the batch split, the sentence parse, the field masks and
// the decimal-degree conversion, as one batch parse does.
#include "DecimalDegrees.h"
#include "NmeaSentence.h"
#include "Numbers.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString batch = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = batch.isEmpty() ? QStringList() : batch.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.size() <= 6)
            continue;
        if (const std::optional<NmeaFix> fix = parseNmeaSentence(line)) {
            const QString flat = formatMask(fix->lat, u"-0000.0000");
            const QString flon = formatMask(fix->lon, u"-00000.0000");
            const QString ftime = formatMask(std::trunc(fix->time), u"000000");
            (void)ftime;
            (void)decimalDegrees(flat);
            (void)decimalDegrees(flon);
        }
        // the "Gps DD" button converts whatever the fields hold
        (void)decimalDegrees(line);
        (void)numberToText(textToNumber(line));
    }
    return 0;
}
