#pragma once
// One image record's new content from the picture file an entry line names: the file is
// read by its content (BMP or PNG), checked and mapped back to the record's colour indices.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ColourMap.h"
#include "platform/Streams.h"

struct TPreparedRecord {
  bool Write = false;                // false: the record stays as it is
  bool Refused = false;              // left unchanged for a reason other than "not edited"
  std::vector<std::uint8_t> Bytes;   // the whole new record (RowSize * 256 bytes)
  std::vector<std::string> Results;  // lines for the results pane
  // Refused for its colours: every pixel whose colour is in no entry of the record's palette,
  // as Y * 256 + X, row by row (empty for any other outcome).
  std::vector<std::uint32_t> RefusedPixels;
};

// Entry: the path from the log line (when it does not exist, the same name with the other
// of .bmp/.png is tried, with a results line saying so); RowSize 128 or 256; Current: the
// record's bytes as the pack holds them now; Colours: what the extraction recorded for this
// image (empty: the grey table of its depth). Rules: formats/ColourMap.h. A picture 256 wide
// and at most 256 rows high goes in, a shorter one replaces only its own rows; any other size
// (a picture scaled up to paint on, a canvas grown) is refused with its size, since no part
// of it can be trusted to sit where the record's pixels are. Throws EInvalidGraphic naming
// the file when it is neither a readable BMP nor a readable PNG, and EFOpenError when it
// cannot be opened.
// True when Entry, or the same name with the other of .bmp/.png, exists.
bool PictureFileExists(const std::string& Entry);
// The file that stands for Entry: Entry itself, or the same name with the other of .bmp/.png;
// empty when neither exists.
std::string ExistingPictureFile(const std::string& Entry);

TPreparedRecord PrepareImageRecord(const std::string& Entry, std::size_t RowSize,
                                   const std::vector<std::uint8_t>& Current,
                                   const TImageColours& Colours);
// As above, from the file that stands for Entry (ExistingPictureFile), already opened: a
// replay that has opened it does not look for it by name again.
TPreparedRecord PrepareImageRecord(const std::string& Entry, TFileStream& Picture,
                                   std::size_t RowSize, const std::vector<std::uint8_t>& Current,
                                   const TImageColours& Colours);
