// Numbers and outside text as zelhost writes them. Numbers are formatted by std::to_chars
// rather than the C runtime, so Linux and Windows builds write the same bytes for the same
// values whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace zelhost {

// Fixed notation with this many decimals, '.' whatever the locale.
std::string fixed(double value, int decimals);

// Scientific notation with this many significant digits ("1.2e-09").
std::string scientific(double value, int digits);

// The shortest text that reads back as the same double ("0.25", "1e+19").
std::string shortest(double value);

// Text from outside (a file name, a description) made safe for a terminal or a log: control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become visible escapes such as
// "\n", "\x1b" or "\u009b"; everything else, including other UTF-8, stays as it is.
std::string printable(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Whether text holds anything printable() would escape.
bool has_control_characters(std::string_view text);

// A CHARACTER value from the module without its blank padding: two values are equal as
// Fortran compares them (the shorter padded with blanks) when these are equal.
std::string_view without_trailing_blanks(std::string_view text);

}  // namespace zelhost
