#include "DecimalDegrees.h"

#include "Numbers.h"

#include <QList>
#include <cmath>

std::optional<QString> decimalDegrees(QStringView degreesMinutes) {
    const double v = textToNumber(degreesMinutes);
    const QString s = numberToText(std::fabs(v));
    const QList<QStringView> parts = QStringView(s).split(u'.');
    if (parts.size() != 2)
        return std::nullopt;
    const QStringView ip = parts[0];
    const QStringView fp = parts[1];
    const QString minutesText = (ip.size() > 2 ? ip.right(2) : ip).toString() + u'.' + fp.toString();
    const double minutes = textToNumber(minutesText);
    const double degrees = ip.size() > 2 ? textToNumber(ip.chopped(2)) : 0.0;
    double dd = minutes / 60 + degrees;
    if (v < 0)
        dd = -dd;
    return numberToText(dd);
}
