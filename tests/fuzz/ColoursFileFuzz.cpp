// The colour tables kept beside extracted pictures (<base>.colours), as an insertion reads them
// from a folder someone sent: any bytes. Tables that read have 16 or 256 colours, and written
// back they read the same; the file read from disk gives what its text parses to.
#include "formats/ColourMapFile.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (64u << 10)) return 0;
  FuzzClean();
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const std::string Path = FuzzPath("menu.colours");
  std::map<std::string, std::vector<TRGB>> Images;
  try {
    Images = ParseColoursFile(Text, Path);
  } catch (const EPlatformError&) {
    return 0;
  }
  for (const auto& [Name, Table] : Images) FuzzCheck(Table.size() == 16 || Table.size() == 256);
  WriteWholeFile(Path, Text);
  FuzzCheck(ReadColoursFile(Path) == Images);
  const std::string Again = FuzzPath("again.colours");
  WriteColoursFile(Again, Images);
  FuzzCheck(ReadColoursFile(Again) == Images);
  return 0;
}
