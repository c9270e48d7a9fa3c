// List-directed output of one text: a record of one blank, the text and CR LF, written to
// the process's standard output handle in a single write, so it is out when the call
// returns. The C stdout stream keeps its own buffer apart from this channel.
#pragma once

#include <cstddef>
#include <cstring>

namespace zel {

void write_to_standard_output(const char* bytes, std::size_t size);

template <std::size_t N>
void write_record(const char (&text)[N]) {
    constexpr std::size_t length = N - 1;
    char record[1 + length + 2];
    record[0] = ' ';
    std::memcpy(record + 1, text, length);
    record[1 + length] = '\r';
    record[2 + length] = '\n';
    write_to_standard_output(record, sizeof record);
}

}  // namespace zel
