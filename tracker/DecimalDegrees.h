// Conversion of a degrees-and-minutes position text (ddmm.mmmm, signed) to decimal degrees.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The decimal-degree text of the position, whole minutes included, or nothing for a value of 0
// (what a receiver without a fix sends) and for a value that, cut to 7 significant digits, is
// no plain number: the target field then keeps its text.
std::optional<QString> decimalDegrees(QStringView degreesMinutes);
