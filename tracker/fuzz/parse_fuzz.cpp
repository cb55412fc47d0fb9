// Feeds arbitrary serial text through the batch split, the sentence parse, the field masks and
// the decimal-degree conversion, as one batch parse does.
#include "DecimalDegrees.h"
#include "NmeaSentence.h"
#include "Numbers.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString batch = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = batch.isEmpty() ? QStringList() : batch.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.size() <= 6)
            continue;
        if (const std::optional<NmeaFix> fix = parseNmeaSentence(line)) {
            const FixTexts texts = fixTexts(*fix);
            (void)decimalDegrees(texts.lat);
            (void)decimalDegrees(texts.lon);
        }
        // the "Gps DD" button converts whatever the fields hold
        (void)decimalDegrees(line);
        (void)numberToText(textToNumber(line));
    }
    return 0;
}
