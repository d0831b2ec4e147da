// C-locale number texts through std::to_chars and std::from_chars, which no locale reaches.
#include "results/numbers.h"

#include <charconv>
#include <cmath>

namespace results {

std::string ExactNumber(double value) {
    if (!std::isfinite(value))
        return "null";
    char text[64];
    // The shortest form of a double takes at most 24 characters, so the buffer always suffices.
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string FixedNumber(double value, int decimals) {
    if (!std::isfinite(value))
        return "-";
    // Sign, 309 digits and point leave room for 89 decimals of the largest double; a text that
    // outgrows the buffer gives way to the exact form.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return ExactNumber(value);
    return std::string(text, result.ptr);
}

std::string SignificantNumber(double value, int digits) {
    if (!std::isfinite(value))
        return "-";
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return std::string(text, result.ptr);
}

std::string FigureNumber(double value) {
    if (!std::isfinite(value))
        return "-";
    if (std::fabs(value) >= 1e5)
        return FixedNumber(value, 0);
    std::string text = SignificantNumber(value, 6);
    // Below 100000 an exponent appears only for figures under 0.0001; zero gives "0", so log10
    // never gets it. For 0.0000312346 the floor is -5, hence 10 decimals.
    if (text.find('e') != std::string::npos) // tiny figures: 6 significant digits as decimals
        text = FixedNumber(value, 5 - static_cast<int>(std::floor(std::log10(std::fabs(value)))));
    return text;
}

bool ReadNumber(const std::string& text, double* value) {
    if (text.empty() || text[0] == '+')
        return false;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, *value, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", and stops at the first character that does not fit.
    // A false return may still have changed *value: "12x" leaves 12 there.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

bool ReadWhole(const std::string& text, long long* value) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, *value, 10);
    // Overflow sets the error code; "12.5" fails because reading stops at the point.
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace results
