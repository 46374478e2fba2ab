// The bitmap reader: any bytes are a bitmap or "Bitmap image is not valid". A bitmap it
// accepts saves and loads back to the same picture. The picture reader, which decodes
// uncompressed indexed files itself, takes and refuses the same files with the same message
// and the same indices.
#include <string>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/PictureFile.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TBitmap Picture;
  std::string Refusal, PictureRefusal;
  try {
    Picture.LoadFromBytes(Data, Size);
  } catch (const EPlatformError& Error) {
    Refusal = std::string("f.bmp: ") + Error.what();
  }
  if (Size >= 2 && Data[0] == 'B' && Data[1] == 'M') {
    TPicture Read;
    try {
      Read = LoadPictureFromBytes(Data, Size, "f.bmp");
    } catch (const EPlatformError& Error) {
      PictureRefusal = Error.what();
    }
    FuzzCheck(PictureRefusal == Refusal);
    const bool Small =
        Picture.RowBytes() * static_cast<std::size_t>(Picture.Height()) <= (1u << 20);
    if (Refusal.empty() && Read.Indexed() && Small)
      for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X)
          FuzzCheck(Read.Row(Y)[X] == Picture.PixelIndex(X, Y));
  }
  if (!Refusal.empty()) return 0;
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
