#pragma once

#include "JDataType.h"

#include <memory>
#include <string>

// Host-side helpers for link values.

// A value with its own storage of the kind `id` (JIntegerData::id ...), or null for an unknown id.
std::unique_ptr<JDataType> makeValue(int id);
// Copies from into to, converting between kinds: numbers to and from decimal text, reals to
// integers by truncation (clamped to the integer range, NaN as 0), texts and bytes as they are.
// Text that is no number gives 0. False for an unknown kind.
bool copyValue(const JDataType& from, const JDataType& to);
// True when a and b hold the same content as valueText shows it (reals alike when equal with the
// same sign, or both NaN with the same sign); false for different or unknown kinds of storage.
bool sameValue(const JDataType& a, const JDataType& b);
// The value as one line of text: integers in decimal, reals in the shortest form that reads back
// the same, texts and bytes with \\, \n, \r, \t and other control or non-ASCII bytes escaped
// (\xHH), so the text never spans lines.
std::string valueText(const JDataType& value);
// text with the escapes valueText uses for texts.
std::string escapeText(const std::string& text);
