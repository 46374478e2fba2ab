// libFuzzer harness for the picture loader: any bytes are read as a BMP or a PNG, or refused
// with EInvalidGraphic; nothing else may happen (crashes, other exceptions, sanitizer reports).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Errors.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    const TPicture Picture = LoadPictureFromBytes(Data, Size, "fuzz.png");
    if (Picture.Indexed())
      for (std::uint8_t Index : Picture.Pixels)
        if (Index >= Picture.Colours.size()) std::abort();  // every index names a colour
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
