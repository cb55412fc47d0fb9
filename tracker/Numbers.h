// The application's number conversions between field texts and numbers.
// Numbers are read and written with "." as the decimal point and no thousands separator,
// whatever the user's locale, so that the position conversion works everywhere and every
// report URL carries numbers the way servers read them.
#pragma once

#include <QString>
#include <QStringView>

// The number at the start of the text (leading blanks skipped); 0 when the text is empty or
// does not begin with a number.
double textToNumber(QStringView text);

// At most 7 significant digits: fixed-point for 0 and magnitudes from 0.00001 to 1,000,000,
// trailing zeros and a bare point dropped; an exponent form beyond that range.
QString numberToText(double value);

// Digit mask such as "-0000.0000" or "000000": "-" prints a minus sign for a negative value,
// each "0" before the point is a minimum digit, the "0"s after it give the decimals, rounded.
QString formatMask(double value, QStringView mask);
