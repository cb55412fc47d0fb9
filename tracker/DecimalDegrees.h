// Conversion of a degrees-and-minutes position text (ddmm.mmmm, signed) to decimal degrees.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The decimal-degree text of the position, or nothing when the value, cut to 7 significant
// digits, has no fraction (the target field then keeps its text).
std::optional<QString> decimalDegrees(QStringView degreesMinutes);
