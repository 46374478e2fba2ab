// The two small text files of palettes an image run reads: the palette map a user writes (or
// the preview saves) and the colour tables an extraction keeps for insertion. Input: the
// palette map, NUL, the colour table file. A map that reads is written back and must read the
// same; every colour table read has 16 or 256 colours.
#include "formats/ColourMapFile.h"
#include "formats/PaletteMap.h"
#include "platform/Errors.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (64u << 10)) return 0;
  std::vector<std::string> Parts = SplitParts(Data, Size, 2);
  FuzzClean();
  try {
    const TPaletteMap Map = ParsePaletteMap(Parts[0], "menu.irl.palettes");
    const std::string Saved = FuzzPath("menu.irl.palettes");
    WritePaletteMap(Saved, Map);
    const TPaletteMap Again = ReadPaletteMap(Saved);
    FuzzCheck(Again.Lines.size() == Map.Lines.size());
    for (std::size_t I = 0; I < Map.Lines.size(); ++I) {
      FuzzCheck(Again.Lines[I].Image == Map.Lines[I].Image);
      FuzzCheck(Again.Lines[I].Palette == Map.Lines[I].Palette);
    }
    // Three images of depth 4, 8, 8 in a pack of two 16-colour and one 256-colour palettes.
    TImagePackHeader Header;
    Header.Palette16Count = 2;
    Header.Palette256Count = 1;
    Header.ImageCount = 3;
    const std::vector<TPaletteRef> Palettes = ResolveImagePalettes(
        Header, {RowSize4, RowSize8, RowSize8}, ParsePaletteOption("16:1"), &Map);
    FuzzCheck(Palettes.size() == 3);
  } catch (const EPlatformError&) {
  }
  try {
    const std::string Colours = FuzzPath("menu.colours");
    WriteWholeFile(Colours, Parts[1]);
    for (const auto& [Name, Table] : ReadColoursFile(Colours))
      FuzzCheck(Table.size() == 16 || Table.size() == 256);
  } catch (const EPlatformError&) {
  }
  return 0;
}
