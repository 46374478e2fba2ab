#include "formats/ImageRecord.h"

#include <algorithm>
#include <cstring>

#include "formats/ImagePack.h"
#include "formats/Misc.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"

TPreparedRecord PrepareImageRecord(const std::string& Entry, std::size_t RowSize,
                                   const std::vector<std::uint8_t>& Current,
                                   const TImageColours& /*Colours*/) {
  TPreparedRecord Out;
  if (!FileExists(Entry)) return Out;  // not edited, or removed: the record keeps its content
  const std::string Name = ExtractFileName(Entry);
  TBitmap Bitmap;
  Bitmap.LoadFromFile(Entry);
  // A picture of another depth would turn the record into garbage: report it and leave the
  // record as it is.
  if (RowSize == RowSize8 && Bitmap.PixelFormat() != pf8bit) {
    Out.Refused = true;
    Out.Results.push_back(Name + " is not 8 bit!");
    return Out;
  }
  if (RowSize == RowSize4 && Bitmap.PixelFormat() != pf4bit) {
    Out.Refused = true;
    Out.Results.push_back(Name + " is not 4 bit!");
    return Out;
  }
  // Rows are padded in memory, so the width itself says whether the picture covers the record.
  if (Bitmap.Width() < 256) {
    Out.Refused = true;
    Out.Results.push_back(Name + " is " + std::to_string(Bitmap.Width()) +
                          " pixels wide, narrower than its 256-pixel image record, left unchanged");
    return Out;
  }
  // The top 256 rows go in; a shorter picture replaces only its own rows.
  Out.Bytes = Current;
  Out.Bytes.resize(RowSize * ImageRows);
  const int Rows = std::min(Bitmap.Height(), ImageRows);
  for (int R = 0; R < Rows; ++R)
    std::memcpy(Out.Bytes.data() + static_cast<std::size_t>(R) * RowSize, Bitmap.ScanLine(R),
                RowSize);
  if (RowSize == RowSize4)  // left pixel back to the low nibble
    SwapNibbles(Out.Bytes.data(),
                static_cast<std::int32_t>(static_cast<std::size_t>(Rows) * RowSize));
  Out.Write = true;
  return Out;
}
