/*
 * Turns an edited picture back into the bytes of one image record and decides whether that record
 * may be written. ExistingPictureFile finds the picture, accepting the other of .bmp and .png when
 * the logged name is absent. PrepareImageRecord checks the picture's size and picks the colour
 * table: the recorded one, resized to the record's depth, or the grey one. It then maps pixels to
 * indices with the record's current content at hand, and packs them at the record's depth. The
 * result carries the new bytes, log lines, and whether the record is refused or to be written; the
 * pack itself is not written here.
 */
#include "formats/ImageRecord.h"

#include <algorithm>

#include "formats/ImagePack.h"
#include "formats/PaletteMap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/Text.h"

namespace {

// Swaps a .bmp or .png extension, matched case-insensitively, keeping the directory and stem as
// given: "out/menu_0001.BMP" gives "out/menu_0001.png". The dot is searched for in the file name
// only, so dots in directory names are ignored. Any other extension, or none, gives an empty
// string.
std::string OtherExtension(const std::string& Entry) {
  const std::string Name = ExtractFileName(Entry);
  const std::size_t Dot = Name.rfind('.');
  if (Dot == std::string::npos) return {};
  std::string Ext = Name.substr(Dot);
  for (char& C : Ext) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  const std::string Stem = Entry.substr(0, Entry.size() - (Name.size() - Dot));
  if (Ext == ".bmp") return Stem + ".png";
  if (Ext == ".png") return Stem + ".bmp";
  return {};
}

std::string KindName(const TPicture& Picture) {
  // pkTrueColour, and any kind not listed, leave the switch and get the true-colour wording.
  switch (Picture.Kind) {
    case pkIndexed:
      return std::to_string(Picture.Bits) + "-bit picture";
    case pkGrey:
      return "grey picture";
    case pkTrueColour:
      break;
  }
  return "true-colour picture";
}

std::string SizeName(int Width, int Height) {
  return std::to_string(Width) + " x " + std::to_string(Height);
}

// What to do with a picture of the wrong size: one scaled up by a whole factor (to paint on)
// is scaled back; anything else was cropped, grown or resized by hand.
std::string SizeAdvice(int Width, int Height, int Columns, int Rows) {
  // Scaled needs both sides to be the same whole multiple, larger than one. 512 x 512 gives "scale
  // it back to 256 x 256", while 512 x 256 (factors 2 and 1) gives "crop or scale it to 256 x
  // 256".
  const bool Scaled = Width % Columns == 0 && Height % Rows == 0 &&
                      Width / Columns == Height / Rows && Width > Columns;
  return (Scaled ? "scale it back to " : "crop or scale it to ") + SizeName(Columns, Rows);
}

// The grey table of a depth, built once: records without a recorded table all map through it.
const std::vector<TRGB>& GreyTable(int Entries) {
  // Both tables are built on the first call. Any Entries other than 16 gets the 256-entry table.
  static const std::vector<TRGB> Grey4 = GreyColours(16), Grey8 = GreyColours(256);
  return Entries == 16 ? Grey4 : Grey8;
}

}  // namespace

bool PictureFileExists(const std::string& Entry) { return !ExistingPictureFile(Entry).empty(); }

// The logged name wins whenever it exists; only otherwise is the other extension tried. An empty
// result means neither file exists.
std::string ExistingPictureFile(const std::string& Entry) {
  if (FileExists(Entry)) return Entry;
  const std::string Other = OtherExtension(Entry);
  return !Other.empty() && FileExists(Other) ? Other : std::string();
}

TPreparedRecord PrepareImageRecord(const std::string& Entry, std::size_t RowSize,
                                   const std::vector<std::uint8_t>& Current,
                                   const TImageColours& Colours) {
  const std::string Path = ExistingPictureFile(Entry);
  // A missing picture yields a default-constructed record, and no file is opened.
  if (Path.empty()) return {};  // not edited, or removed
  TFileStream File(Path, fmOpenRead);
  return PrepareImageRecord(Entry, File, RowSize, Current, Colours);
}

TPreparedRecord PrepareImageRecord(const std::string& Entry, TFileStream& File, std::size_t RowSize,
                                   const std::vector<std::uint8_t>& Current,
                                   const TImageColours& Colours) {
  TPreparedRecord Prepared;
  const std::string& Path = File.Path();
  // When the opened file is not the logged one, the substitution is reported first among the
  // results.
  if (Path != Entry)
    Prepared.Results.push_back(ExtractFileName(Entry) + " not found; " + ExtractFileName(Path) +
                               " beside it used instead");
  const std::string Name = ExtractFileName(Path);
  TPicture Picture = LoadPicture(File);

  const bool Four = RowSize == RowSize4;
  const int Entries = Four ? 16 : 256;
  const int Columns = 256;
  // Refuse returns a copy of Prepared with the line added and Refused set, so every refusal ends
  // the preparation carrying the messages gathered so far.
  auto Refuse = [&](const std::string& Line) {
    Prepared.Results.push_back(Line);
    Prepared.Refused = true;
    return Prepared;
  };
  // A picture narrower than 256 pixels and no taller than the record gets its own message. Any
  // other width, or a height above 256, gets the size advice. A 256-wide picture shorter than 256
  // rows passes and fills only its top rows.
  if (Picture.Width < Columns && Picture.Height <= ImageRows)
    return Refuse(Name + " is " + std::to_string(Picture.Width) +
                  " pixels wide, narrower than its 256-pixel image record, left unchanged");
  if (Picture.Width != Columns || Picture.Height > ImageRows)
    return Refuse(Name + " is " + SizeName(Picture.Width, Picture.Height) +
                  "; the game's pictures are " + SizeName(Columns, ImageRows) + ": " +
                  SizeAdvice(Picture.Width, Picture.Height, Columns, ImageRows) +
                  "; left unchanged");

  // A recorded table of the record's own size is used as it is, not copied.
  std::vector<TRGB> Resized;
  // With no recorded table, the grey table of the depth is used. A recorded table with a different
  // entry count is resized by PictureColours to 16 or 256 entries.
  if (!Colours.Table.empty() && Colours.Table.size() != static_cast<std::size_t>(Entries))
    Resized = PictureColours(Colours.Table, Entries);
  const std::vector<TRGB>& Table = Colours.Table.empty() ? GreyTable(Entries)
                                   : Resized.empty()     ? Colours.Table
                                                         : Resized;
  const int Rows = Picture.Height;
  // The record's indices, a byte a pixel, for the shared-colour rule: a whole 8-bit record
  // already is that; a 4-bit one is unpacked, the left pixel of a pair from the low nibble.
  const std::size_t Pixels = static_cast<std::size_t>(Columns) * ImageRows;
  std::vector<std::uint8_t> Unpacked;
  const std::uint8_t* Now = Current.data();
  // Now must point at 65536 one-byte indices. A 4-bit record is unpacked, and an 8-bit one shorter
  // than a whole record is copied into a zero-filled buffer.
  if (Four || Current.size() < Pixels) {
    Unpacked.assign(Pixels, 0);
    if (Four) {
      // At most 32768 packed bytes are read, each giving two pixels; when Current is shorter, the
      // remaining pixels stay 0.
      const std::size_t Bytes = std::min(Current.size(), Pixels / 2);
      for (std::size_t I = 0; I < Bytes; ++I) {
        Unpacked[2 * I] = Current[I] & 0x0F;
        Unpacked[2 * I + 1] = static_cast<std::uint8_t>(Current[I] >> 4);
      }
    } else {
      std::copy(Current.begin(), Current.end(), Unpacked.begin());
    }
    Now = Unpacked.data();
  }

  // The pixels go to the mapping; what follows only asks the picture's kind and size.
  TMapResult Mapped = MapToIndices(std::move(Picture), Table, Now, Columns, Rows);
  // Only mmRefused stops here. The two informational outcomes add a result line and go on to pack
  // the indices.
  switch (Mapped.Outcome) {
    case mmIndices:
      break;
    case mmIndicesTableDiffers:
      Prepared.Results.push_back(
          Name +
          ": its colour table differs from the one it was extracted with"
          " and not all its colours are in that one; indices taken as they are");
      break;
    case mmMapped:
      // An indexed picture of the record's own depth that still needed mapping is described as
      // having a reordered table rather than by its kind.
      Prepared.Results.push_back(Name + ": " +
                                 (Picture.Indexed() && Picture.Bits == (Four ? 4 : 8)
                                      ? std::string("picture with a reordered colour table")
                                      : KindName(Picture)) +
                                 " mapped to its " + std::to_string(Entries) + " colour indices");
      break;
    case mmRefused:
      Prepared.RefusedPixels = std::move(Mapped.OutsideAt);
      return Refuse(Name + ": " +
                    Counted(static_cast<long long>(Mapped.Outside), "pixel has a colour",
                            "pixels have colours") +
                    " outside its palette (first at x " + std::to_string(Mapped.FirstX) + ", y " +
                    std::to_string(Mapped.FirstY) + ": " + ColourName(Mapped.FirstColour) +
                    "); left unchanged; save it as an indexed picture with " +
                    std::to_string(Entries) + " colours, or in the colours of its palette");
  }

  // Only a 256-row 8-bit picture can take its indices whole. Otherwise the record starts from
  // Current, padded with zeros to RowSize x 256 bytes, and the picture's rows overwrite it from
  // the top.
  if (!Four && Rows == ImageRows) {
    // A whole 8-bit picture's indices are the record, byte for byte.
    Prepared.Bytes = std::move(Mapped.Indices);
  } else {
    Prepared.Bytes = Current;
    Prepared.Bytes.resize(RowSize * ImageRows, 0);
    for (int Y = 0; Y < Rows; ++Y) {
      const std::uint8_t* In = Mapped.Indices.data() + static_cast<std::size_t>(Columns) * Y;
      std::uint8_t* Out = Prepared.Bytes.data() + RowSize * static_cast<std::size_t>(Y);
      // At depth 4, indices 3 and 10 at x 0 and 1 pack to 0xA3; each index is masked to its low
      // four bits first.
      if (Four) {
        for (std::size_t X = 0; X < RowSize; ++X)  // the left pixel of a pair in the low nibble
          Out[X] = static_cast<std::uint8_t>((In[2 * X] & 0x0F) | (In[2 * X + 1] & 0x0F) << 4);
      } else {
        std::copy(In, In + RowSize, Out);
      }
    }
  }
  // Example: a 100-row picture reports that rows 0-99 went in and rows 100-255 kept their old
  // content.
  if (Picture.Height < ImageRows)
    Prepared.Results.push_back(Name + " is " + std::to_string(Picture.Height) +
                               " rows high: rows 0-" + std::to_string(Picture.Height - 1) +
                               " went in, rows " + std::to_string(Picture.Height) +
                               "-255 kept their old content");
  // Write is set only on this path; every refusal returned earlier without setting it.
  Prepared.Write = true;
  return Prepared;
}
