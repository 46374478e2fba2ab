// The bitmap reader: any bytes are a bitmap or "Bitmap image is not valid". A bitmap it
// accepts saves and loads back to the same picture.
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TBitmap Picture;
  try {
    Picture.LoadFromBytes(Data, Size);
  } catch (const EPlatformError&) {
    return 0;
  }
  // Large pictures are read; only small ones go round, to keep an input fast.
  if (Picture.RowBytes() * static_cast<std::size_t>(Picture.Height()) > (1u << 20)) return 0;
  TMemoryStream Saved;
  Picture.SaveToStream(Saved);
  TBitmap Again;
  Again.LoadFromBytes(Saved.Memory(), static_cast<std::size_t>(Saved.Size()));
  FuzzCheck(Again.Width() == Picture.Width() && Again.Height() == Picture.Height());
  FuzzCheck(Again.PixelFormat() == Picture.PixelFormat());
  for (int Row = 0; Row < Picture.Height(); ++Row)
    FuzzCheck(std::equal(Picture.ScanLine(Row), Picture.ScanLine(Row) + Picture.RowBytes(),
                         Again.ScanLine(Row)));
  return 0;
}
