// What an extraction recorded of the game (<log>.base) and what replays wrote (<log>.written),
// as a replay reads them from a folder someone sent: any bytes. A file is read whole or not at
// all; what is read is of the shape an extraction writes (text lines in increasing order), and
// writing it back and reading it again gives the same.
#include "app/core/ExtractionBase.h"
#include "app/core/RunContext.h"
#include "formats/MetadataFiles.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (64u << 10)) return 0;
  FuzzClean();
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  const std::string Log = FuzzPath("result.log");
  TNullRunView View;
  TRunContext Run(View);
  try {
    ForceDirectories(MetadataDirOf(FuzzDir()));
    WriteWholeFile(MetadataPathFor(Log, ".base"), Bytes);
    WriteWholeFile(MetadataPathFor(Log, ".written"), Bytes);
  } catch (const EPlatformError&) {
    return 0;
  }
  if (const std::optional<TExtractionBase> Base = ReadExtractionBase(Run, Log)) {
    FuzzCheck(!Base->WrittenIn.empty() && Base->WrittenIn[0] == '/');
    for (const TBlockBase& Block : Base->Blocks) {
      for (std::size_t I = 1; I < Block.Lines.size(); ++I)
        FuzzCheck(Block.Lines[I - 1].Index < Block.Lines[I].Index);
      for (const TBaseLine& Line : Block.Lines) FuzzCheck(Block.LineAt(Line.Index) == &Line);
    }
    SaveExtractionBase(Log, *Base);
    const std::optional<TExtractionBase> Again = ReadExtractionBase(Run, Log);
    FuzzCheck(Again && Again->WrittenIn == Base->WrittenIn &&
              Again->Blocks.size() == Base->Blocks.size());
  }
  const TWrittenPlaces Places = ReadWrittenPlaces(Run, Log);
  if (!Places.empty()) {
    SaveWrittenPlaces(Log, Places);
    FuzzCheck(ReadWrittenPlaces(Run, Log) == Places);
  }
  return 0;
}
