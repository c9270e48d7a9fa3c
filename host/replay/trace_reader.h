// Reads a trace record by record (recording/trace_format.h), with bounded memory: a record
// is read only once its length is known to be plausible and to lie within the file, and no
// more than one record is held at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace zelhost {

struct TraceRecord {
    std::uint8_t kind = 0;
    std::uint64_t offset = 0;  // of the record's first byte in the file
    std::vector<unsigned char> payload;
};

class TraceReader {
  public:
    enum class Next { record, end, cut, damaged };

    // in must stay open while the reader reads; size is the file's size in bytes.
    TraceReader(std::istream& in, std::uint64_t size) : in_(in), size_(size) {}

    // Checks the header; false with the message when the file is no trace this reader reads.
    bool open(std::string& message);
    // The next record, the end, or what stops the reading (with the message, naming the byte).
    // The end comes only after the end record; a trace without one reads as cut.
    Next next(TraceRecord& record, std::string& message);
    std::uint64_t offset() const { return at_; }

  private:
    std::istream& in_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;
    std::uint64_t records_ = 0;
    bool ended_ = false;
};

}  // namespace zelhost
