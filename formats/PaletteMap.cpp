/*
 * Parses and writes the palette choices of an extraction and turns them into colours.
 * ParsePaletteOption and ParsePaletteMap (or ReadPaletteMap) turn text into palette references.
 * ResolveImagePalettes checks those against the pack header and settles one reference per image.
 * ReadPaletteColours or GreyColours then give a colour table, PictureColours cuts or pads it to
 * the picture's size, and IndicesToRgb maps pixel indices through it. FormatPaletteRef and
 * WritePaletteMap write references in a form the parsers read back as the same record.
 */
#include "formats/PaletteMap.h"

#include <cctype>
#include <map>

#include "formats/Misc.h"
#include "platform/Colour.h"
#include "platform/Errors.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {

// The cast to unsigned char keeps std::isspace defined for bytes above 127.
std::string Trim(const std::string& Text) {
  std::size_t B = 0, E = Text.size();
  while (B < E && std::isspace(static_cast<unsigned char>(Text[B]))) ++B;
  while (E > B && std::isspace(static_cast<unsigned char>(Text[E - 1]))) --E;
  return Text.substr(B, E - B);
}

// Parses digits in Base; false for anything else or a value past 32 bits.
bool ParseNumber(const std::string& Text, int Base, std::uint32_t& Value) {
  // With at most 10 digits, even in base 16 the value stays under 16^10. The 64-bit accumulator
  // therefore cannot wrap before the 32-bit test below. Empty text is refused.
  if (Text.empty() || Text.size() > 10) return false;
  std::uint64_t V = 0;
  for (char C : Text) {
    // Any other character gets 99, which is at least every base used, so it fails the next test.
    int Digit = std::isdigit(static_cast<unsigned char>(C)) ? C - '0'
                : (C >= 'a' && C <= 'f')                    ? C - 'a' + 10
                : (C >= 'A' && C <= 'F')                    ? C - 'A' + 10
                                                            : 99;
    if (Digit >= Base) return false;
    V = V * static_cast<unsigned>(Base) + static_cast<unsigned>(Digit);
  }
  if (V > 0xFFFFFFFFu) return false;
  Value = static_cast<std::uint32_t>(V);
  return true;
}

// Record numbers: hexadecimal when written as the .act names write them (four or more
// digits) or with a letter, decimal otherwise.
bool ParseRecordNumber(const std::string& Text, std::uint32_t& Value) {
  bool Letter = false;
  for (char C : Text) Letter |= std::isalpha(static_cast<unsigned char>(C)) != 0;
  // Examples of the rule: "10" is decimal 10, "0010" is hexadecimal 16, "F" is 15, and "1000" is
  // 4096. A letter past F, such as "G", picks base 16 and then fails as a digit.
  return ParseNumber(Text, Letter || Text.size() >= 4 ? 16 : 10, Value);
}

// It never returns, so each caller's next line runs only when the check passed.
[[noreturn]] void BadRef(const std::string& Text, const std::string& Why) {
  throw EFormatError("Invalid palette \"" + Text + "\": " + Why);
}

// Names a record for messages in both decimal and the hexadecimal of its .act name.
std::string RecordName(const TPaletteRef& Ref) {
  return std::to_string(Ref.Entries) + "-colour palette record " + std::to_string(Ref.Record) +
         " (" + IntToHex(Ref.Record, 4) + ")";
}

}  // namespace

// The text is split at the first colon, and both sides are trimmed. The kind must then be exactly
// "16" or "256", so "016:1" is refused.
TPaletteRef ParsePaletteRef(const std::string& Text) {
  const std::size_t Colon = Text.find(':');
  if (Colon == std::string::npos) BadRef(Text, "write it as 16:N or 256:N");
  const std::string Kind = Trim(Text.substr(0, Colon));
  const std::string Number = Trim(Text.substr(Colon + 1));
  TPaletteRef Ref;
  if (Kind == "16")
    Ref.Entries = 16;
  else if (Kind == "256")
    Ref.Entries = 256;
  else
    BadRef(Text, "the kind before \":\" is 16 or 256");
  if (!ParseRecordNumber(Number, Ref.Record))
    BadRef(Text, "\"" + Number + "\" is not a record number");
  return Ref;
}

TPaletteDefaults ParsePaletteOption(const std::string& Text) {
  TPaletteDefaults Defaults;
  // Blank text leaves both halves with Entries 0, meaning no default palette.
  if (Trim(Text).empty()) return Defaults;
  std::size_t Start = 0;
  while (true) {
    const std::size_t Comma = Text.find(',', Start);
    const std::string Part =
        Text.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
    // Each comma-separated part is a full reference. An empty part, as in "16:1,", fails for
    // lacking a colon.
    const TPaletteRef Ref = ParsePaletteRef(Part);
    TPaletteRef& Slot = Ref.Entries == 16 ? Defaults.For4 : Defaults.For8;
    // A parsed reference always has 16 or 256 entries, so a non-zero slot means that half was
    // already given.
    if (Slot.Entries != 0)
      BadRef(Text, "the " + std::to_string(Ref.Entries) + "-colour half is given twice");
    Slot = Ref;
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  return Defaults;
}

TPaletteMap ParsePaletteMap(const std::string& Text, const std::string& Path) {
  TPaletteMap Map;
  Map.Path = Path;
  TStringList Lines;
  Lines.SetText(Text);
  std::map<std::uint32_t, int> Seen;
  // Line numbers count every line of the text, including blanks and comments, so messages point at
  // the file's real lines.
  for (int I = 0; I < Lines.Count(); ++I) {
    const std::string Line = Trim(Lines.Get(I));
    if (Line.empty() || Line[0] == '#') continue;
    const std::string Where = Path + " line " + std::to_string(I + 1) + ": ";
    std::size_t Blank = 0;
    while (Blank < Line.size() && !std::isspace(static_cast<unsigned char>(Line[Blank]))) ++Blank;
    TPaletteMapLine Entry;
    Entry.Line = I + 1;
    const std::string Image = Line.substr(0, Blank);
    if (Blank == Line.size())
      throw EFormatError(Where + "\"" + Line +
                         "\" needs an image number, a blank and a palette (0003 256:1)");
    // Image numbers are always hexadecimal, unlike record numbers, so "10" is image 16.
    if (!ParseNumber(Image, 16, Entry.Image))
      throw EFormatError(Where + "\"" + Image +
                         "\" is not an image number (hexadecimal, as in menu_0003.bmp)");
    try {
      Entry.Palette = ParsePaletteRef(Trim(Line.substr(Blank)));
    } catch (const EFormatError& Error) {
      // The reference's message is prefixed with file and line, so the user sees where it stands.
      throw EFormatError(Where + Error.what());
    }
    // Seen keeps the first line of each image, so the message for a repeat names where it was
    // first given.
    auto [Found, Added] = Seen.emplace(Entry.Image, Entry.Line);
    if (!Added)
      throw EFormatError(Where + "image " + IntToHex(Entry.Image, 4) +
                         " already has a palette on line " + std::to_string(Found->second));
    Map.Lines.push_back(Entry);
  }
  return Map;
}

TPaletteMap ReadPaletteMap(const std::string& Path) {
  return ParsePaletteMap(ReadWholeFile(Path), Path);
}

std::string FormatPaletteRef(const TPaletteRef& Ref) {
  // Four digits or more are read as the hexadecimal of the .act name, so a record from 1000
  // on is written that way: "16:03E8" is record 1000, as in menu16_03E8.act.
  return std::to_string(Ref.Entries) + ":" +
         (Ref.Record < 1000 ? std::to_string(Ref.Record) : IntToHex(Ref.Record, 4));
}

void WritePaletteMap(const std::string& Path, const TPaletteMap& Map) {
  // The "#" lines are skipped when the map is read back. Images are written as four hexadecimal
  // digits, the form ParsePaletteMap expects.
  std::string Text =
      "# Palette of each image: image number (hexadecimal, as in the bitmap's name), a blank,\n"
      "# and 16:N or 256:N (a 16- or 256-colour palette record).\n";
  for (const TPaletteMapLine& Line : Map.Lines)
    Text += IntToHex(Line.Image, 4) + " " + FormatPaletteRef(Line.Palette) + "\n";
  WriteWholeFile(Path, Text);
}

std::vector<TPaletteRef> ResolveImagePalettes(const TImagePackHeader& Header,
                                              const std::vector<std::size_t>& RowSizes,
                                              const TPaletteDefaults& Defaults,
                                              const TPaletteMap* Map) {
  auto Exists = [&](const TPaletteRef& Ref) {
    // A record exists when its number is below the pack's count of records of its kind.
    return Ref.Record < (Ref.Entries == 16 ? Header.Palette16Count : Header.Palette256Count);
  };
  auto Missing = [&](const TPaletteRef& Ref) {
    return RecordName(Ref) + " does not exist (the pack holds " +
           std::to_string(Ref.Entries == 16 ? Header.Palette16Count : Header.Palette256Count) + ")";
  };
  // Both halves of the option are checked even when no image of that depth exists, so a wrong
  // option fails before anything is read. A half with Entries 0 stands for no palette and is
  // skipped.
  for (const TPaletteRef* Ref : {&Defaults.For4, &Defaults.For8})
    if (Ref->Entries != 0 && !Exists(*Ref)) throw EFormatError("--palette: " + Missing(*Ref));
  std::vector<TPaletteRef> Palettes(Header.ImageCount);
  // RowSizes must hold an entry for each image. An image of RowSize4 rows takes the 4-bit half,
  // and any other takes the 8-bit half.
  for (std::size_t K = 0; K < Palettes.size(); ++K)
    Palettes[K] = RowSizes[K] == RowSize4 ? Defaults.For4 : Defaults.For8;
  if (Map) {
    for (const TPaletteMapLine& Line : Map->Lines) {
      const std::string Where = Map->Path + " line " + std::to_string(Line.Line) + ": ";
      if (Line.Image >= Header.ImageCount)
        throw EFormatError(Where + "image " + IntToHex(Line.Image, 4) +
                           " does not exist (the pack holds " + std::to_string(Header.ImageCount) +
                           " images)");
      if (!Exists(Line.Palette)) throw EFormatError(Where + Missing(Line.Palette));
      // A map line overrides the option for its image. ParsePaletteMap refuses repeats, so each
      // image is set at most once.
      Palettes[Line.Image] = Line.Palette;
    }
  }
  return Palettes;
}

std::vector<TRGB> ReadPaletteColours(TStream& Pack, const TImagePackHeader& Header,
                                     const TPaletteRef& Ref) {
  const bool Small = Ref.Entries == 16;
  const std::size_t RecordSize = Small ? Palette16RecordSize : Palette256RecordSize;
  std::uint8_t Record[1024] = {};
  // The product is taken in 64 bits, so a large record number cannot wrap the offset.
  Pack.Seek((Small ? Header.Palette16Offset : Header.Palette256Offset) +
            static_cast<std::int64_t>(RecordSize) * Ref.Record);
  Pack.ReadBuffer(Record, RecordSize);
  // The record is converted in place, and each entry's colour is then taken from its first three
  // of four bytes.
  ConvertPaletteEntries(Record, Ref.Entries, 4);
  std::vector<TRGB> Colours(256);  // entries past a 16-colour record are black
  for (int I = 0; I < Ref.Entries; ++I)
    Colours[I] = {Record[4 * I], Record[4 * I + 1], Record[4 * I + 2]};
  return Colours;
}

std::vector<TRGB> GreyColours(int Entries) {
  std::vector<TRGB> Colours(static_cast<std::size_t>(Entries));
  for (int I = 0; I < Entries; ++I) {
    // Spreads Entries greys from 0 to 255: 16 entries step by 17, and 256 step by 1. Entries must
    // be at least 2, as the division by Entries - 1 needs.
    const auto Grey = static_cast<std::uint8_t>(I * 255 / (Entries - 1));
    Colours[I] = {Grey, Grey, Grey};
  }
  return Colours;
}

std::vector<TRGB> PictureColours(const std::vector<TRGB>& ActColours, int Entries) {
  // Takes the first Entries colours, and the resize pads a shorter table with value-initialised
  // TRGB. A 16-colour picture from a 256-colour record keeps entries 0 to 15.
  std::vector<TRGB> Colours(ActColours.begin(),
                            ActColours.begin() + std::min<std::size_t>(ActColours.size(), Entries));
  Colours.resize(static_cast<std::size_t>(Entries));
  return Colours;
}

void IndicesToRgb(const std::uint8_t* Indices, std::size_t Count, const std::vector<TRGB>& Colours,
                  std::uint8_t* Rgb) {
  // Rgb must have room for 3 x Count bytes. An index of 20 against a 16-entry table writes TRGB{}.
  for (std::size_t I = 0; I < Count; ++I, Rgb += 3) {
    const TRGB C = Indices[I] < Colours.size() ? Colours[Indices[I]] : TRGB{};
    Rgb[0] = C.Red;
    Rgb[1] = C.Green;
    Rgb[2] = C.Blue;
  }
}
