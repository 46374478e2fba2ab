#pragma once
// The per-image step of image insertion: from an edited picture file and the record's current
// bytes to the record's new bytes, or a refusal that says why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the extraction recorded about the colours of one image; empty when nothing was
// recorded (grey tables, or a log written before colour tables were kept).
struct TImageColours {
  std::vector<std::uint8_t> Table;  // red, green, blue triples, in index order
  bool Empty() const { return Table.empty(); }
};

struct TPreparedRecord {
  bool Write = false;                // false: the record stays as it is
  bool Refused = false;              // left unchanged for a reason other than "not edited"
  std::vector<std::uint8_t> Bytes;   // the whole new record (RowSize * 256 bytes)
  std::vector<std::string> Results;  // lines for the results pane
};

// Prepares the record for the picture named by Entry (the path from the log line). RowSize is
// 128 or 256; Current holds the record's bytes as the pack holds them now (RowSize * 256).
// A missing file gives Write false and no result line. A picture of the wrong depth or
// narrower than the record is refused with a result line naming the file. Throws
// EInvalidGraphic (or the reader's error) for a file that cannot be read as a picture.
TPreparedRecord PrepareImageRecord(const std::string& Entry, std::size_t RowSize,
                                   const std::vector<std::uint8_t>& Current,
                                   const TImageColours& Colours);
