#pragma once

#include <hostapi/JProperty.h>

#include <string>

// Sets the value of a host property from command-line text: texts and file names as given,
// integers and reals in decimal (whole text), a list choice by index or by one of its texts.
// False with a reason in error when the text does not fit the property.
bool setPropertyFromText(JProperty& property, const std::string& text, std::string& error);
// The value a property holds, as a line of text: texts and file names escaped as modhost prints
// them, integers and reals in decimal, a list choice as its entry's text (its index when out of
// the list).
std::string propertyValueText(JProperty& property);
// A value refused on the command line, quoted so that white space and empty values show, with
// modhost's escapes and a quote inside escaped as \".
std::string quotedValue(const std::string& text);
