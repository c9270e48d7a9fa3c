/*
 * Formats doubles through std::to_chars, so the text does not depend on the locale or the C
 * runtime. It also escapes text from outside for terminals and logs. printable walks the text one
 * UTF-8 sequence at a time through utf8_length, copying well-formed non-control sequences and
 * escaping everything else; utf8_sequence_length and has_control_characters reuse the same two
 * functions.
 */
#include "text/format.h"

#include <charconv>
#include <cstdint>

namespace zelhost {

std::string fixed(double value, int decimals) {
    // Fixed notation can need ~310 digits before the point for the largest doubles.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string scientific(double value, int digits) {
    char buffer[32];
    // The precision of std::to_chars counts only the digits after the point, hence digits - 1: 2
    // significant digits give "1.2e-09".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    return std::string(buffer, result.ptr);
}

std::string shortest(double value) {
    char buffer[32];
    // With no format given, std::to_chars writes the shortest text that reads back as the same
    // value.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (shortest form, no surrogates,
// at most U+10FFFF), or 0.
std::size_t utf8_length(std::string_view text, std::size_t i, std::uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 would only start overlong two-byte forms, 80 to BF are continuation bytes, and F5
    // and above lead past U+10FFFF, so all of these return 0. Each mask drops the bits that mark
    // the length.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u;
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Only three- and four-byte forms are checked here, since a lead of at least C2 already rules
    // out overlong two-byte ones; E0 80 80 decodes to 0, below 0x800.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool is_control(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

const char hex_digits[] = "0123456789abcdef";

std::string hex_escape(const char* prefix, std::uint32_t value, int digits) {
    std::string out = prefix;
    // Writes the hex digits most significant first: 0x1B with 2 digits gives "1b".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex_digits[(value >> shift) & 0xFu];
    return out;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = utf8_length(text, i, code);
        if (length == 0) {
            // A byte that starts no well-formed sequence is escaped alone, and the scan resumes at
            // the next byte, so the valid text after it is kept.
            out += hex_escape("\\x", static_cast<unsigned char>(text[i]), 2);
            ++i;
            continue;
        }
        if (!is_control(code)) out.append(text, i, length);
        else if (code == '\n') out += "\\n";
        else if (code == '\r') out += "\\r";
        else if (code == '\t') out += "\\t";
        else if (code < 0x80) out += hex_escape("\\x", code, 2);
        else out += hex_escape("\\u", code, 4);
        i += length;
    }
    return out;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    std::uint32_t ignored = 0;
    return utf8_length(text, i, ignored);
}

// printable copies all text it does not escape byte for byte, so its result equals the input
// exactly when nothing was escaped.
bool has_control_characters(std::string_view text) { return printable(text) != text; }

std::string_view without_trailing_blanks(std::string_view text) {
    // Only spaces are trimmed, not tabs; text that is all spaces, or empty, gives an empty view.
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace zelhost
