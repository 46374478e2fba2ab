// The text object's INI style. Input: one byte of properties, four bytes of a block number,
// then the file. The preload must agree with what the reads return.
#include "components/TextObject.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 5) return 0;
  const unsigned Flags = Data[0];
  const std::int32_t Block =
      static_cast<std::int32_t>(std::uint32_t(Data[1]) | std::uint32_t(Data[2]) << 8 |
                                std::uint32_t(Data[3]) << 16 | std::uint32_t(Data[4]) << 24);
  const std::string Path = FuzzPath("fuzz.ini");
  WriteWholeFile(Path, std::string(reinterpret_cast<const char*>(Data) + 5, Size - 5));
  TTextObject Object(nullptr);
  Object.TextStyle = IniStyle;
  Object.FileName = Path;
  Object.NoErrors = Flags & 1;
  Object.SingleLine = Flags & 2;
  Object.LinuxFormat = Flags & 4;
  Object.AsciiZ = Flags & 8;
  Object.ClearBounds = Flags & 16;
  Object.TextAlign = static_cast<int>(Flags >> 5) - 2;
  FuzzCheck(Object.New(omRead, 0) == static_cast<int>(Object.Status));
  const int Size0 = Object.GetIniSize();
  for (int K = 0; K < Object.BlockCount && K < 4096; ++K) Object.Read();
  FuzzCheck(Object.GetIniSize() == Size0);
  Object.SetPosition(Block);
  Object.GetCurrentLength();
  Object.Read();
  Object.SetPosition(Block);
  Object.Read();
  return 0;
}
