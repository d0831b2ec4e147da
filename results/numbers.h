// Numbers in the C locale's form, whatever the user's locale: for exports, the store and texts.
#pragma once

#include <string>

namespace results {

// ExactNumber: the shortest text that reads back as the same double ("0.1", "1e-05"); "null"
// for a NaN or an infinity.
std::string ExactNumber(double value);
// FixedNumber: value with the given number of decimals ("12.35").
std::string FixedNumber(double value, int decimals);
// SignificantNumber: value to the given significant digits ("41234.6", "0.00312346"); "-" for
// a NaN.
std::string SignificantNumber(double value, int digits);
// FigureNumber: a figure as people read it: 6 significant digits, whole from 100000 (never in
// exponent form); "-" for a NaN.
std::string FigureNumber(double value);
// ReadNumber: a whole C-locale decimal number (sign, digits, point, exponent) and nothing else.
bool ReadNumber(const std::string& text, double* value);
// ReadWhole: a whole decimal integer without sign characters other than a leading '-'.
bool ReadWhole(const std::string& text, long long* value);

} // namespace results
