// The string list's line reader: any bytes split into lines, and the lines written back read
// as the same lines.
#include "platform/StringList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TStringList List;
  List.SetText(Text);
  std::size_t Bytes = 0;
  for (const std::string& Line : List.Items()) {
    FuzzCheck(Line.find_first_of("\r\n") == std::string::npos);
    Bytes += Line.size();
  }
  FuzzCheck(Bytes <= Size);
  TStringList Again;
  Again.SetText(List.Text());
  FuzzCheck(Again.Items() == List.Items());
  return 0;
}
