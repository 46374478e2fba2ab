/*
 * Writes, reads and looks up the files that record which colour table each extracted picture of a
 * list was made with. WriteColoursFile stores each distinct table once and points every image at
 * it by number. ParseColoursFile needs the version line first and each table line above any image
 * line that names it. FindImageColours finds the file from a picture's path, reads each file once
 * through the caller's cache and returns that picture's table, or an empty one.
 */
#include "formats/ColourMapFile.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include "formats/MetadataFiles.h"
#include "formats/OutputSpace.h"
#include "platform/Colour.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SafeRead.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

namespace {

// The first line must equal this string exactly, so a file of any other layout or version is
// refused rather than misread.
constexpr const char* FirstLine = "brindlecast-colours 1";

// Cuts at the last dot only: "menu_0003.bmp" gives "menu_0003", "a.b.png" gives "a.b", and a name
// without a dot comes back whole.
std::string Stem(const std::string& Name) {
  const std::size_t Dot = Name.rfind('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

// Takes exactly six hex digits in either case; "FF00A0" builds V = 0xFF00A0, giving red 0xFF,
// green 0x00, blue 0xA0. On false, Colour is left as it was.
bool ParseColour(const std::string& Word, TRGB& Colour) {
  if (Word.size() != 6) return false;
  unsigned V = 0;
  for (char C : Word) {
    int D = (C >= '0' && C <= '9')   ? C - '0'
            : (C >= 'A' && C <= 'F') ? C - 'A' + 10
            : (C >= 'a' && C <= 'f') ? C - 'a' + 10
                                     : -1;
    if (D < 0) return false;
    V = V << 4 | static_cast<unsigned>(D);
  }
  Colour = {static_cast<std::uint8_t>(V >> 16), static_cast<std::uint8_t>(V >> 8),
            static_cast<std::uint8_t>(V)};
  return true;
}

}  // namespace

std::string ColoursFilePath(const std::string& OutputDir, const std::string& Base) {
  return JoinPath(MetadataDirOf(OutputDir), Base + ".colours");
}

// "out/menu_0003.png" has stem "menu_0003", is cut at the last "_" to base "menu", and gives
// ColoursFilePath("out", "menu"); a stem without "_" is used whole.
std::string ColoursFileForEntry(const std::string& Entry) {
  const std::string Name = Stem(ExtractFileName(Entry));
  const std::size_t Cut = Name.rfind('_');
  return ColoursFilePath(ExtractFileDir(Entry),
                         Cut == std::string::npos ? Name : Name.substr(0, Cut));
}

void WriteColoursFile(const std::string& Path,
                      const std::map<std::string, std::vector<TRGB>>& Images) {
  // The error is ignored, so having no earlier file to remove is not a failure.
  if (Images.empty()) {
    std::error_code Ignored;
    std::filesystem::remove(Path, Ignored);
    return;
  }
  if (!ForceDirectories(ExtractFileDir(Path))) throw EFCreateError(Path);
  std::string Text = std::string(FirstLine) + "\n";
  std::map<std::string, int> Tables;  // colours, 3 bytes each -> table number
  std::string ImageLines;
  for (const auto& [Name, Colours] : Images) {
    std::string Key;
    for (const TRGB& C : Colours) Key += {char(C.Red), char(C.Green), char(C.Blue)};
    // The key is the table's raw bytes, so images with identical tables share one table line.
    // Tables.size() is read before the insert, numbering tables 0, 1, ... in order of first
    // appearance.
    auto [Found, Added] = Tables.emplace(Key, static_cast<int>(Tables.size()));
    if (Added) {
      Text += "table " + std::to_string(Found->second) + " " + std::to_string(Colours.size());
      char Hex[8];
      for (const TRGB& C : Colours) {
        std::snprintf(Hex, sizeof Hex, " %02X%02X%02X", C.Red, C.Green, C.Blue);
        Text += Hex;
      }
      Text += "\n";
    }
    // Image lines are gathered apart and written after every table line, so each table comes
    // before the images that name it, as ParseColoursFile requires.
    ImageLines += "image " + Name + " " + std::to_string(Found->second) + "\n";
  }
  ClaimOutputPath(Path);
  WriteWholeFile(Path, Text + ImageLines);
}

std::map<std::string, std::vector<TRGB>> ReadColoursFile(const std::string& Path) {
  // The file travels with the output directory: a link, a FIFO or a huge file is refused.
  const std::optional<std::string> Text = ReadSmallRegularFile(Path, MaxColoursFileBytes);
  if (!Text) return {};
  return ParseColoursFile(*Text, Path);
}

std::map<std::string, std::vector<TRGB>> ParseColoursFile(std::string_view Text,
                                                          const std::string& Path) {
  std::map<std::string, std::vector<TRGB>> Images;
  TStringList Lines;
  Lines.SetText(Text);
  std::map<int, std::vector<TRGB>> Tables;
  for (int I = 0; I < Lines.Count(); ++I) {
    const std::string& Line = Lines.Get(I);
    auto Bad = [&](const std::string& Why) {
      return EFormatError(Path + " line " + std::to_string(I + 1) + ": " + Why);
    };
    // Line length is checked before anything else, the first line included.
    if (Line.size() > MaxColoursLineBytes)
      throw Bad("longer than " + std::to_string(MaxColoursLineBytes) + " bytes");
    if (I == 0) {
      if (Line != FirstLine) throw Bad("not a colour table file of this version");
      continue;
    }
    if (Line.empty()) continue;
    std::istringstream Words(Line);
    std::string Kind;
    Words >> Kind;
    if (Kind == "table") {
      int Number = -1, Count = 0;
      Words >> Number >> Count;
      // Words is in a failed state when the number or count did not parse; only full tables of 16
      // or 256 colours are accepted.
      if (!Words || Number < 0 || (Count != 16 && Count != 256)) throw Bad("damaged table line");
      std::vector<TRGB> Colours(static_cast<std::size_t>(Count));
      for (TRGB& C : Colours) {
        std::string Word;
        if (!(Words >> Word) || !ParseColour(Word, C))
          throw Bad("damaged colour in table " + std::to_string(Number));
      }
      // A later table with the same number replaces the earlier one for the image lines below it;
      // images already read keep their copy.
      Tables[Number] = std::move(Colours);
    } else if (Kind == "image") {
      std::string Name;
      int Number = -1;
      Words >> Name >> Number;
      auto Found = Tables.find(Number);
      if (!Words || Found == Tables.end()) throw Bad("image line names no table above it");
      // When an image name appears twice, the later line wins.
      Images[Name] = Found->second;
    } else {
      throw Bad("unknown line");
    }
  }
  return Images;
}

TImageColours FindImageColours(
    const std::string& Entry,
    std::map<std::string, std::map<std::string, std::vector<TRGB>>>& Cache) {
  const std::string Path = ColoursFileForEntry(Entry);
  auto Found = Cache.find(Path);
  // A read that throws adds nothing to the cache, so the next lookup of that path tries again. A
  // picture with no image line gets an empty table, meaning a grey extraction.
  if (Found == Cache.end()) Found = Cache.emplace(Path, ReadColoursFile(Path)).first;
  auto Image = Found->second.find(Stem(ExtractFileName(Entry)));
  if (Image == Found->second.end()) return {};
  return {Image->second};
}
