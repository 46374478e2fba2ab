#pragma once
// Which palette colours which image at extraction, and the colours that choice gives.
//
// A palette is written "16:N" (16-colour record N) or "256:M" (256-colour record M). Record
// numbers are decimal ("256:10"), or hexadecimal as the .act names write them when they have
// four or more digits or a letter A-F ("256:000A", "256:0010" = 16, "16:F").
//
// The --palette option gives one palette for every 4-bit and one for every 8-bit image:
// "16:N,256:M", either half alone.
//
// A palette map file gives single images their own palette, one line each:
//   <image number> <palette>        e.g. "0003 256:1"
// The image number is hexadecimal as in the bitmap's name (menu_0003.bmp). Blank lines and
// lines starting with "#" are ignored; anything else is an error naming the file and line.
// "<list file name>.palettes" beside a list (menu.irl.palettes) is used without being asked.
//
// A 4-bit picture takes the 16 entries of a 16-colour record or the first 16 of a 256-colour
// record; an 8-bit picture a whole 256-colour record, or a 16-colour one padded with black.
// The colours are those the record's .act file holds (block exchange and grey-from-A applied).

#include <cstdint>
#include <string>
#include <vector>

#include "formats/ImagePack.h"
#include "platform/Colour.h"
#include "platform/Streams.h"

// One palette record of the pack; Entries 0 means none (the grey table).
struct TPaletteRef {
  int Entries = 0;  // 16 or 256
  std::uint32_t Record = 0;
  bool operator==(const TPaletteRef&) const = default;
};

// The --palette option: a palette for every 4-bit and every 8-bit image.
struct TPaletteDefaults {
  TPaletteRef For4, For8;
};

struct TPaletteMapLine {
  std::uint32_t Image = 0;
  TPaletteRef Palette;
  int Line = 0;  // 1-based line of the file, for messages
};
struct TPaletteMap {
  std::string Path;  // for messages
  std::vector<TPaletteMapLine> Lines;
};

// "16:N", "256:M". Throws EFormatError that quotes Text.
TPaletteRef ParsePaletteRef(const std::string& Text);
// "16:N,256:M", either half alone; empty gives none. Throws EFormatError that quotes Text.
TPaletteDefaults ParsePaletteOption(const std::string& Text);
// Reads a palette map; Path is named in every message ("menu.irl.palettes line 3: ...").
// Throws EFOpenError, or EFormatError for a wrong line or an image given twice.
TPaletteMap ReadPaletteMap(const std::string& Path);
TPaletteMap ParsePaletteMap(const std::string& Text, const std::string& Path);
// Writes a palette map with a comment that explains the format. Throws EFCreateError.
void WritePaletteMap(const std::string& Path, const TPaletteMap& Map);
// "16:3", "256:03E8": decimal below 1000, else the hexadecimal of the .act name, so that
// ParsePaletteRef reads back the same record.
std::string FormatPaletteRef(const TPaletteRef& Ref);

// The palette of every image: the map's line for it, else the option's half for its depth,
// else none. Throws EFormatError, before anything is read or written, for a record the pack
// does not hold (naming the map's file and line when the map asked for it) or a map line
// for an image the pack does not hold.
std::vector<TPaletteRef> ResolveImagePalettes(const TImagePackHeader& Header,
                                              const std::vector<std::size_t>& RowSizes,
                                              const TPaletteDefaults& Defaults,
                                              const TPaletteMap* Map);

// The 256 colours of a record as its .act file holds them. Throws EReadError when the pack
// ends inside the record.
std::vector<TRGB> ReadPaletteColours(TStream& Pack, const TImagePackHeader& Header,
                                     const TPaletteRef& Ref);
// The grey table extraction writes by default: 16 greys 17 x i, or 256 greys i.
std::vector<TRGB> GreyColours(int Entries);
// Colours of a picture of Entries (16 or 256) colours from a record's 256 .act colours.
std::vector<TRGB> PictureColours(const std::vector<TRGB>& ActColours, int Entries);

// RGB rows (3 bytes a pixel) of Count indices through Colours; an index past the table is
// black.
void IndicesToRgb(const std::uint8_t* Indices, std::size_t Count, const std::vector<TRGB>& Colours,
                  std::uint8_t* Rgb);
