// The text object's Durodu style. Input: one byte of properties, four bytes of a record
// number, one byte n, n operation bytes (read, write, rewrite, seek to the record number,
// seek near, size, set Position to the record number), then the text loaded with LoadText. Whatever
// the operations, the line position stays inside the lines.
#include "components/TextObject.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 6) return 0;
  const unsigned Flags = Data[0];
  const std::int32_t Record =
      static_cast<std::int32_t>(std::uint32_t(Data[1]) | std::uint32_t(Data[2]) << 8 |
                                std::uint32_t(Data[3]) << 16 | std::uint32_t(Data[4]) << 24);
  const std::size_t Ops = std::min<std::size_t>(Data[5] & 31, Size - 6);
  const std::uint8_t* Op = Data + 6;
  const std::string Path = FuzzPath("fuzz.txt");
  WriteWholeFile(Path, std::string(reinterpret_cast<const char*>(Op + Ops), Size - 6 - Ops));
  TTextObject Object(nullptr);
  Object.TextStyle = DuroduStyle;
  Object.SingleLine = Flags & 1;
  Object.LinuxFormat = Flags & 2;
  Object.AsciiZ = Flags & 4;
  Object.CRC = Flags & 8;
  Object.TextType = static_cast<TTextTypes>((Flags >> 4) % 3);
  FuzzCheck(Object.LoadText(Path));
  for (std::size_t I = 0; I < Ops; ++I) {
    switch (Op[I] % 7) {
      case 0:
        Object.Read();
        break;
      case 1:
        Object.Write(Op[I] & 8 ? "a\r\nb" : "w");
        break;
      case 2:
        Object.Rewrite("r");
        break;
      case 3:
        Object.SetPosition(Record);
        break;
      case 4:
        Object.SetPosition(Op[I] / 7);
        break;
      case 6:
        Object.Position = Record;  // a public field: a user may set it directly
        break;
      default:
        FuzzCheck(Object.GetSize() >= 0);
        break;
    }
    FuzzCheck(Object.LinePos >= 0 && Object.LinePos <= Object.Lines.Count());
  }
  return 0;
}
