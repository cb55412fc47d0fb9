#include "DecimalDegrees.h"

#include "Numbers.h"

#include <QList>
#include <algorithm>
#include <cmath>

std::optional<QString> decimalDegrees(QStringView degreesMinutes) {
    const double v = textToNumber(degreesMinutes);
    // 0 is no position: the last known one stays
    if (v == 0)
        return std::nullopt;
    const QString s = numberToText(std::fabs(v));
    const QList<QStringView> parts = QStringView(s).split(u'.');
    const QStringView ip = parts[0];
    // a whole number of minutes has no point; a value in the exponent form is no position
    if (parts.size() > 2 ||
        !std::all_of(ip.begin(), ip.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const QStringView fp = parts.size() == 2 ? parts[1] : QStringView();
    const QString minutesText = (ip.size() > 2 ? ip.right(2) : ip).toString() + u'.' + fp.toString();
    const double minutes = textToNumber(minutesText);
    const double degrees = ip.size() > 2 ? textToNumber(ip.chopped(2)) : 0.0;
    double dd = minutes / 60 + degrees;
    if (v < 0)
        dd = -dd;
    return numberToText(dd);
}
