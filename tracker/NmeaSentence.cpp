#include "NmeaSentence.h"

#include "Numbers.h"

#include <QList>

namespace {

bool same(QStringView field, QStringView word) {
    return field.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<NmeaFix> parseNmeaSentence(QStringView line) {
    const QList<QStringView> f = line.split(u',');
    const qsizetype c = f.size();
    NmeaFix fix;
    if (same(f[0], u"$GPGLL") && c > 3) {
        fix.lat = textToNumber(f[1]);
        fix.lon = textToNumber(f[3]);
        if (c > 5)
            fix.time = textToNumber(f[5]);
        if (same(f[2], u"S"))
            fix.lat = -fix.lat;
        if (c > 4 && same(f[4], u"W"))
            fix.lon = -fix.lon;
        return fix;
    }
    if (same(f[0], u"$GPGGA") && c > 4) {
        fix.time = textToNumber(f[1]);
        fix.lat = textToNumber(f[2]);
        fix.lon = textToNumber(f[4]);
        if (same(f[3], u"S"))
            fix.lat = -fix.lat;
        if (c > 5 && same(f[5], u"W"))
            fix.lon = -fix.lon;
        return fix;
    }
    return std::nullopt;
}
