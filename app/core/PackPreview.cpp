/*
 * Builds a preview of the image pack named by the first line of an image resource list. The
 * constructor reads the pack header, counts the palette records the pack holds whole, takes each
 * image's depth from the list and lays the images out one after another; any damage it meets goes
 * into Found as a message instead of stopping the preview. One palette choice per image is kept in
 * Choices, loaded from the palette map when there is one, changed by Choose and ChooseForDepth and
 * written back by SavePalettes. Indices reads and unpacks an image's palette indices through a
 * small most-recently-used cache, and DecodeRgb colours them with the chosen palette or a grey
 * table.
 */
#include "app/core/PackPreview.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {

// The list's file name without its directory, cut before its first "." ("menu.old.irl" gives
// "menu"; a name without "." gives an empty base), as extraction names its files.
std::string ListBase(const std::string& ListPath) {
  const std::string Name = ExtractFileName(ListPath);
  const std::size_t Dot = Name.find('.');
  return Dot == std::string::npos ? std::string() : Name.substr(0, Dot);
}

// The Index-th little-endian 32-bit word of Bytes; it reads Bytes[4*Index] to Bytes[4*Index+3], so
// the caller must supply at least 4*(Index+1) bytes.
std::uint32_t Word(const std::uint8_t* Bytes, int Index) {
  const std::uint8_t* P = Bytes + 4 * Index;
  return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
         std::uint32_t(P[3]) << 24;
}

// Records of RecordSize bytes from Offset that the pack holds whole, at most Count.
std::uint32_t WholeRecords(std::int64_t PackSize, std::int64_t Offset, std::uint32_t Count,
                           std::size_t RecordSize) {
  // A zero count, a negative offset, or an offset at or past the end all give 0. Example: PackSize
  // 1000, Offset 200, RecordSize 48 and Count 20 give Fit = 800/48 = 16, so 16 is returned.
  if (Count == 0 || Offset < 0 || PackSize <= Offset) return 0;
  const std::int64_t Fit = (PackSize - Offset) / static_cast<std::int64_t>(RecordSize);
  return static_cast<std::uint32_t>(std::min<std::int64_t>(Fit, Count));
}

}  // namespace

TPackPreview::TPackPreview(const std::string& ListPath, TImageFormat Format) : List(ListPath) {
  TStringList Lines;
  Lines.LoadFromFile(ListPath);
  Pack = Lines.Get(0);
  PackStream = std::make_unique<TFileStream>(Pack, fmOpenRead);
  PackSize = PackStream->Size();

  // The header as extraction reads it; a section with a negative offset is reported with
  // extraction's message and shown as empty.
  std::uint8_t Bytes[PackHeaderSize];
  // A pack shorter than its header gives no preview at all.
  if (PackSize < static_cast<std::int64_t>(sizeof Bytes))
    throw EReadError(Pack, "the pack is " + std::to_string(PackSize) + " bytes, shorter than its " +
                               std::to_string(sizeof Bytes) + "-byte header");
  PackStream->Seek(0);
  PackStream->ReadBuffer(Bytes, sizeof Bytes);
  // Each failed read adds its message to Found, zeroes word Section of the first of the three
  // sections whose word is nonzero and whose word 4+Section is negative as signed, and tries
  // again. The fourth failure (Attempt 3) is rethrown, and so is an error that no zeroing clears.
  for (int Attempt = 0;; ++Attempt) {
    // A fresh stream over the bytes as zeroed so far, so each attempt reads the header from its
    // start.
    TMemoryStream Copy(std::vector<std::uint8_t>(Bytes, Bytes + sizeof Bytes));
    try {
      PackHeader = ReadPackHeader(Copy, Pack);
      break;
    } catch (const EFormatError& Error) {
      if (Attempt == 3) throw;
      Found.push_back(std::string(Error.what()) + "; that section is not shown");
      for (int Section = 0; Section < 3; ++Section)
        if (Word(Bytes, Section) != 0 && static_cast<std::int32_t>(Word(Bytes, 4 + Section)) < 0) {
          std::memset(Bytes + 4 * Section, 0, 4);
          break;
        }
    }
  }

  // Palettes the pack holds whole; the rest cannot be chosen.
  auto CountPalettes = [&](std::uint32_t Count, std::int32_t Offset, std::size_t RecordSize,
                           int Entries) {
    // Example: a header that counts 20 records when only 16 fit adds one message naming record 16
    // and returns 16.
    const std::uint32_t Whole = WholeRecords(PackSize, Offset, Count, RecordSize);
    if (Whole < Count)
      Found.push_back(Pack + ": Stream read error at " + std::to_string(Entries) +
                      "-colour palette record " + std::to_string(Whole) + " (" +
                      IntToHex(Whole, 4) + "): the pack holds " + std::to_string(Whole) + " of " +
                      std::to_string(Count) + " whole; the others cannot be chosen");
    return Whole;
  };
  Palettes16 =
      CountPalettes(PackHeader.Palette16Count, PackHeader.Palette16Offset, Palette16RecordSize, 16);
  Palettes256 = CountPalettes(PackHeader.Palette256Count, PackHeader.Palette256Offset,
                              Palette256RecordSize, 256);

  // Depths: every image the list gives a depth for is shown.
  std::vector<std::size_t> RowSizes;
  // The number of depths the list offers: its lines after the pack line, capped at the pack's
  // image count. A list of 11 lines beside a 20-image pack gives 10.
  const std::uint32_t Given =
      static_cast<std::uint32_t>(std::min<std::int64_t>(Lines.Count() - 1, PackHeader.ImageCount));
  // When the list has too few depth lines, the depths it does give are read. A format error leaves
  // RowSizes empty, so no image is laid out and ImageList stays empty.
  try {
    RowSizes = ReadImageRowSizes(Lines, PackHeader.ImageCount, ListPath);
  } catch (const EStringListError& Error) {
    Found.push_back(std::string(Error.what()) + ": " + ListPath + " gives the depth of " +
                    std::to_string(Given) + " of the pack's " +
                    std::to_string(PackHeader.ImageCount) + " images; the others are not shown");
    try {
      RowSizes = ReadImageRowSizes(Lines, Given, ListPath);
    } catch (const EFormatError& Depth) {
      Found.push_back(std::string(Depth.what()) + "; no image can be placed");
    }
  } catch (const EFormatError& Error) {
    Found.push_back(std::string(Error.what()) + "; no image can be placed");
  }

  BaseName = ListBase(ListPath);
  const char* Extension = Format == ifPng ? ".png" : ".bmp";
  std::int64_t Offset = PackHeader.ImageOffset;
  std::size_t Cut = 0;
  ImageList.reserve(RowSizes.size());
  for (std::size_t K = 0; K < RowSizes.size(); ++K) {
    TPreviewImage Image;
    Image.Number = static_cast<std::uint32_t>(K);
    // Only RowSize4 means 4 bits a pixel; every other row size is shown as 8.
    Image.Depth = RowSizes[K] == RowSize4 ? 4 : 8;
    Image.FileName = BaseName + "_" + IntToHex(K, 4) + Extension;
    Image.Offset = Offset;
    // Offsets add up record sizes from the header's image offset. Available is how much of the
    // record lies inside the pack, and 0 once Offset is past the end. Only the first cut-short
    // image gets its own message.
    const std::int64_t Left = std::max<std::int64_t>(PackSize - Offset, 0);
    Image.Available = static_cast<std::size_t>(
        std::min<std::int64_t>(Left, static_cast<std::int64_t>(Image.RecordSize())));
    if (Image.CutShort() && Cut++ == 0)
      Found.push_back(Pack + ": image " + IntToHex(K, 4) + " (" + Image.FileName +
                      ") is cut short by the end of the pack (" + std::to_string(Image.Available) +
                      " of " + std::to_string(Image.RecordSize()) +
                      " bytes); its missing rows show as index 0; extraction refuses such a pack");
    Offset += static_cast<std::int64_t>(Image.RecordSize());
    ImageList.push_back(std::move(Image));
  }
  // The cut-short images after the first are summed up in one line: a Cut of 3 gives "2 more
  // images lie".
  if (Cut > 1)
    Found.push_back(Pack + ": " + std::to_string(Cut - 1) +
                    (Cut == 2 ? " more image lies" : " more images lie") +
                    " past the end of the pack");

  // One choice per image shown; ReadMap replaces them when a map exists and reads without error.
  Choices.assign(ImageList.size(), TPaletteRef{});
  ReadMap();
}

void TPackPreview::ReadMap() {
  if (!FileExists(MapPath())) return;
  try {
    const TPaletteMap Map = ReadPaletteMap(MapPath());
    // The map is resolved against the counts the preview shows, not the header's, so the images
    // and palettes that cannot be shown are left out of the resolution.
    TImagePackHeader Shown = PackHeader;
    Shown.ImageCount = static_cast<std::uint32_t>(ImageList.size());
    Shown.Palette16Count = Palettes16;
    Shown.Palette256Count = Palettes256;
    std::vector<std::size_t> RowSizes;
    for (const TPreviewImage& Image : ImageList)
      RowSizes.push_back(Image.Depth == 4 ? RowSize4 : RowSize8);
    Choices = ResolveImagePalettes(Shown, RowSizes, {}, &Map);
  } catch (const EPlatformError& Error) {
    // On a platform error the choices stay as they were, and the message keeps SavePalettes from
    // overwriting the map unless it is told to replace it.
    BrokenMap = Error.what();
  }
}

void TPackPreview::CheckRef(const TPaletteRef& Ref) const {
  // Entries 0 stands for the grey table and is always accepted; any other value must be 16 or 256
  // with a record the pack holds whole.
  if (Ref.Entries == 0) return;
  if (Ref.Entries != 16 && Ref.Entries != 256)
    throw EFormatError("A palette has 16 or 256 entries, not " + std::to_string(Ref.Entries));
  if (Ref.Record >= PaletteCount(Ref.Entries))
    throw EFormatError(Pack + ": " + std::to_string(Ref.Entries) + "-colour palette record " +
                       std::to_string(Ref.Record) + " (" + IntToHex(Ref.Record, 4) +
                       ") does not exist (the pack holds " +
                       std::to_string(PaletteCount(Ref.Entries)) + " whole)");
}

const std::vector<TRGB>& TPackPreview::RecordColours(const TPaletteRef& Ref) {
  CheckRef(Ref);
  if (Ref.Entries == 0) throw EFormatError("The grey table is not a palette record");
  auto Key = std::make_pair(Ref.Entries, Ref.Record);
  // Colours are read from the pack once per (entries, record) pair and kept for the life of the
  // preview.
  auto Found = Records.find(Key);
  if (Found == Records.end())
    Found = Records.emplace(Key, ReadPaletteColours(*PackStream, PackHeader, Ref)).first;
  return Found->second;
}

const std::vector<std::uint8_t>& TPackPreview::Indices(std::size_t K) {
  if (K >= ImageList.size())
    throw EFormatError("Image " + std::to_string(K) + " does not exist (the preview shows " +
                       std::to_string(ImageList.size()) + " images)");
  // Cache maps an image number to its pixels and its position in Recent, the most recent first; a
  // hit moves it to the front.
  auto Hit = Cache.find(K);
  if (Hit != Cache.end()) {
    Recent.splice(Recent.begin(), Recent, Hit->second.second);
    return Hit->second.first;
  }
  const TPreviewImage& Image = ImageList[K];
  std::vector<std::uint8_t> Record(Image.RecordSize(), 0);
  std::size_t Got = 0;
  // Only the Available bytes are read. The rest of the record keeps its zero fill, so a cut-short
  // image shows index 0 there.
  if (Image.Available != 0) {
    PackStream->Seek(Image.Offset);
    while (Got < Image.Available) {
      const std::size_t N = PackStream->Read(Record.data() + Got, Image.Available - Got);
      if (N == 0) break;  // the pack has shrunk since it was opened: the rest stays 0
      Got += N;
    }
  }
  ++Decodes;
  std::vector<std::uint8_t> Pixels(static_cast<std::size_t>(PreviewSide) * PreviewSide);
  // A depth-8 record is its own index list. At depth 4, byte 0x3A gives pixel 0x0A and then pixel
  // 0x03.
  if (Image.Depth == 8) {
    Pixels = std::move(Record);
  } else {
    // Two pixels a byte, the left one in the low nibble.
    for (std::size_t I = 0; I < Record.size(); ++I) {
      Pixels[2 * I] = Record[I] & 0x0F;
      Pixels[2 * I + 1] = Record[I] >> 4;
    }
  }
  // The least recently used image is evicted before inserting, so Cache never grows past
  // CacheSize.
  if (Cache.size() >= CacheSize) {
    Cache.erase(Recent.back());
    Recent.pop_back();
  }
  Recent.push_front(K);
  // The list position stored beside the pixels lets a later hit move the entry with splice, which
  // keeps that stored position valid.
  return Cache.emplace(K, std::make_pair(std::move(Pixels), Recent.begin())).first->second.first;
}

std::vector<TRGB> TPackPreview::ImageColours(std::size_t K) {
  const TPreviewImage& Image = ImageList.at(K);
  const int Entries = Image.Depth == 4 ? 16 : 256;
  const TPaletteRef Ref = Choices.at(K);
  // With no palette chosen, a grey table sized for the image's depth (16 or 256 entries) is used.
  if (Ref.Entries == 0) return GreyColours(Entries);
  return PictureColours(RecordColours(Ref), Entries);
}

std::vector<std::uint8_t> TPackPreview::DecodeRgb(std::size_t K) {
  // The colours are fetched first; the reference Indices returns points into the cache and is used
  // before any other Indices call could evict it.
  const std::vector<TRGB> Colours = ImageColours(K);
  const std::vector<std::uint8_t>& Pixels = Indices(K);
  std::vector<std::uint8_t> Rgb(3 * Pixels.size());
  IndicesToRgb(Pixels.data(), Pixels.size(), Colours, Rgb.data());
  return Rgb;
}

void TPackPreview::Choose(const std::vector<std::size_t>& Ks, const TPaletteRef& Ref) {
  CheckRef(Ref);
  // Every index is checked before any choice changes, so one bad index leaves all choices
  // untouched; Changed is set only when a choice really differs.
  for (std::size_t K : Ks)
    if (K >= ImageList.size())
      throw EFormatError("Image " + std::to_string(K) + " does not exist (the preview shows " +
                         std::to_string(ImageList.size()) + " images)");
  for (std::size_t K : Ks) {
    Changed |= !(Choices[K] == Ref);
    Choices[K] = Ref;
  }
}

void TPackPreview::ChooseForDepth(int Depth, const TPaletteRef& Ref) {
  std::vector<std::size_t> Ks;
  for (const TPreviewImage& Image : ImageList)
    if (Image.Depth == Depth) Ks.push_back(Image.Number);
  Choose(Ks, Ref);
}

void TPackPreview::SavePalettes(bool ReplaceBroken) {
  if (!BrokenMap.empty() && !ReplaceBroken)
    throw EFormatError("The palette map was not replaced because it is broken: " + BrokenMap);
  TPaletteMap Map;
  Map.Path = MapPath();
  // Only images with a palette record are written; the grey choices are left out of the map.
  // Writing clears BrokenMap and Changed.
  for (std::size_t K = 0; K < Choices.size(); ++K)
    if (Choices[K].Entries != 0)
      Map.Lines.push_back({static_cast<std::uint32_t>(K), Choices[K], 0});
  WritePaletteMap(Map.Path, Map);
  BrokenMap.clear();
  Changed = false;
}

TRgbPicture LoadPictureRgb(const std::string& Path) {
  const TPicture Picture = LoadPicture(Path);
  TRgbPicture Out;
  Out.Width = Picture.Width;
  Out.Height = Picture.Height;
  const std::size_t Count = static_cast<std::size_t>(Picture.Width) * Picture.Height;
  // An indexed picture is expanded through its own colour table; any other picture's pixels are
  // taken as RGB bytes as they are.
  if (Picture.Indexed()) {
    Out.Rgb.resize(3 * Count);
    IndicesToRgb(Picture.Pixels.data(), Count, Picture.Colours, Out.Rgb.data());
  } else {
    Out.Rgb = Picture.Pixels;
  }
  return Out;
}
