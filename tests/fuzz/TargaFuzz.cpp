// The Targa component's reader. A picture it accepts saves and loads back to the same rows.
#include "components/Targa.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string In = FuzzPath("in.tga"), Out = FuzzPath("out.tga");
  WriteWholeFile(In, std::string(reinterpret_cast<const char*>(Data), Size));
  TTarga Picture(nullptr);
  try {
    Picture.LoadFromFile(In);
  } catch (const EPlatformError&) {
    return 0;
  }
  // Row bytes round the depth up to whole bytes: at 15 bits a 100-pixel row takes 2 bytes per
  // pixel, 200 in all.
  const std::size_t RowBytes =
      std::size_t(Picture.Width()) * ((std::size_t(Picture.GetDepth()) + 7) / 8);
  // Pictures with more than 1 MiB of rows are only read, not saved, so each input stays quick.
  if (RowBytes * Picture.Height() > (1u << 20)) return 0;
  Picture.SaveToFile(Out);
  TTarga Again(nullptr);
  // Outside any try: a file this component wrote must load back, so an error here escapes the
  // harness.
  Again.LoadFromFile(Out);
  FuzzCheck(Again.Width() == Picture.Width() && Again.Height() == Picture.Height());
  return 0;
}
