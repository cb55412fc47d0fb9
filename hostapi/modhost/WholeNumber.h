#pragma once

#include <charconv>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

// Reading a whole decimal integer, with an optional sign, from command-line text. A text of digits that does
// not fit is out of range, not malformed, so that the message can give the range.
enum class NumberRead { ok, malformed, outOfRange };

template <typename T>
NumberRead readWholeNumber(const std::string& text, T& out,
                           std::type_identity_t<T> low = std::numeric_limits<T>::lowest(),
                           std::type_identity_t<T> high = std::numeric_limits<T>::max()) {
    const char* first = text.data();
    const char* last = first + text.size();
    // A leading + is taken, as for reals; from_chars takes only -.
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9')
        ++first;
    T n{};
    const auto res = std::from_chars(first, last, n);
    if (text.empty() || res.ptr != last)
        return NumberRead::malformed;
    if (res.ec == std::errc::result_out_of_range)
        return NumberRead::outOfRange;
    if (res.ec != std::errc())
        return NumberRead::malformed;
    if (n < low || n > high)
        return NumberRead::outOfRange;
    out = n;
    return NumberRead::ok;
}
