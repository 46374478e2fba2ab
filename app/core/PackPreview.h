#pragma once
// A look into an image resource list and its pack without extracting anything: every image
// with its number, depth and the file name extraction gives it, the palettes as colour
// lists, each image decoded on demand through the palette chosen for it, and that choice
// read from and saved as the list's palette map ("<list>.palettes", formats/PaletteMap.h).
//
// The pack is only ever read. Damage that extraction would stop at (a section with a negative
// offset, a list without a depth line for every image, a palette record cut short) is noted
// in Problems() with extraction's own message, and what can still be shown is shown: images
// whose depth is known, palettes that the pack holds whole, an image record cut short with
// its missing rows as index 0 (as extraction saves it).

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/HandlerContext.h"  // TImageFormat
#include "formats/ImagePack.h"
#include "formats/PaletteMap.h"
#include "platform/Colour.h"
#include "platform/Streams.h"

// One image of the pack as the preview lists it.
struct TPreviewImage {
  std::uint32_t Number = 0;
  int Depth = 8;              // bits per pixel: 4 or 8
  std::string FileName;       // as extraction names it: "menu_0003.bmp"
  std::int64_t Offset = 0;    // where its record begins in the pack
  std::size_t Available = 0;  // bytes of the record the pack holds (less: cut short)
  std::size_t RecordSize() const { return (Depth == 4 ? RowSize4 : RowSize8) * ImageRows; }
  bool CutShort() const { return Available < RecordSize(); }
};

inline constexpr int PreviewSide = 256;  // every image is 256 x 256 pixels

// A picture file as it looks: RGB rows (3 bytes a pixel), top row first.
struct TRgbPicture {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;
};
// Reads a BMP or PNG (by its content) for showing beside the pack's picture: an indexed file
// through its own colour table. Throws EFOpenError, or EInvalidGraphic naming the file.
TRgbPicture LoadPictureRgb(const std::string& Path);

class TPackPreview {
 public:
  // Reads the list, the pack's header and the palette map beside the list. Throws
  // EFOpenError when the list or the pack cannot be opened and EReadError ("Stream read
  // error") when the pack is shorter than its header: then there is nothing to show. Any
  // other damage goes to Problems(). Format only chooses the extension of the file names.
  explicit TPackPreview(const std::string& ListPath, TImageFormat Format = ifBmp);

  const std::string& ListPath() const { return List; }
  const std::string& PackPath() const { return Pack; }
  // The base of the names extraction gives the list's files ("menu" for menu.irl).
  const std::string& Base() const { return BaseName; }
  const TImagePackHeader& Header() const { return PackHeader; }
  // What is wrong with the list, the pack or the map, one message a line.
  const std::vector<std::string>& Problems() const { return Found; }

  const std::vector<TPreviewImage>& Images() const { return ImageList; }
  // Palette records the pack holds whole, of 16 or 256 entries.
  std::uint32_t PaletteCount(int Entries) const {
    return Entries == 16 ? Palettes16 : Entries == 256 ? Palettes256 : 0;
  }
  // The 256 colours of a record as its .act file holds them, read once. Throws EFormatError
  // for a record the pack does not hold whole.
  const std::vector<TRGB>& RecordColours(const TPaletteRef& Ref);

  // The colour indices of image K, one byte a pixel, 256 rows of 256, top row first. Read
  // from the pack the first time they are asked for; the last few hundred images stay
  // decoded. Throws EFormatError for K past Images(), EFOpenError when the pack has gone.
  const std::vector<std::uint8_t>& Indices(std::size_t K);
  // Image K's colours under its chosen palette: 16 or 256 entries by its depth (grey when
  // no palette is chosen).
  std::vector<TRGB> ImageColours(std::size_t K);
  // Image K as RGB rows (3 bytes a pixel) in its chosen palette.
  std::vector<std::uint8_t> DecodeRgb(std::size_t K);
  // How many records have been read from the pack so far (decoding is lazy).
  std::size_t DecodeCount() const { return Decodes; }

  // The palette chosen for image K; Entries 0 is the grey table.
  TPaletteRef Choice(std::size_t K) const { return Choices.at(K); }
  // Chooses Ref (or grey, Entries 0) for the images Ks / for every image of Depth. Throws
  // EFormatError for a record the pack does not hold whole or an image past Images().
  void Choose(const std::vector<std::size_t>& Ks, const TPaletteRef& Ref);
  void ChooseForDepth(int Depth, const TPaletteRef& Ref);
  // True when the choice differs from what was last read or saved.
  bool Modified() const { return Changed; }

  // "<list>.palettes".
  std::string MapPath() const { return List + ".palettes"; }
  // Why the map beside the list cannot be used, with its file and line; empty when it is
  // sound or absent. Such a map was not applied: every image starts grey.
  const std::string& MapProblem() const { return BrokenMap; }
  // Writes the choice as the palette map: one line for every image with a palette, in image
  // order. A broken map is replaced only when ReplaceBroken is set; otherwise EFormatError
  // quoting MapProblem(). Throws EFCreateError when the file cannot be written.
  void SavePalettes(bool ReplaceBroken = false);

 private:
  void CheckRef(const TPaletteRef& Ref) const;
  void ReadMap();

  std::string List, Pack, BaseName;
  TImagePackHeader PackHeader;
  std::int64_t PackSize = 0;
  std::unique_ptr<TFileStream> PackStream;
  std::vector<std::string> Found;
  std::vector<TPreviewImage> ImageList;
  std::uint32_t Palettes16 = 0, Palettes256 = 0;
  std::map<std::pair<int, std::uint32_t>, std::vector<TRGB>> Records;
  std::vector<TPaletteRef> Choices;
  bool Changed = false;
  std::string BrokenMap;

  // Decoded images, the most recently used at the front of Recent.
  static constexpr std::size_t CacheSize = 512;
  std::list<std::size_t> Recent;
  std::unordered_map<std::size_t,
                     std::pair<std::vector<std::uint8_t>, std::list<std::size_t>::iterator>>
      Cache;
  std::size_t Decodes = 0;
};
