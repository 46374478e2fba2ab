#pragma once
// The colour tables the images of one list were extracted with, kept beside the extracted
// files so that insertion can map colours back: <OutputDir>/.brindlecast/<base>.colours.
//
// Layout (text, one record a line, LF line ends):
//   brindlecast-colours 1                    first line: the layout and its version
//   table <T> <N> <RRGGBB> ... (N colours)   colour table T (0, 1, ...), N is 16 or 256
//   image <name> <T>                         the picture file name without its extension
//                                            (menu_0003) was extracted with table T
// An image without a line was extracted with the grey table of its depth, and the file is
// only written when some image has another table: an extraction with grey tables removes it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ColourMap.h"

// The file for extracted pictures of the base name Base in OutputDir.
std::string ColoursFilePath(const std::string& OutputDir, const std::string& Base);
// The file that holds the table of the extracted picture at Entry (its directory and the part
// of its name before the last "_").
std::string ColoursFileForEntry(const std::string& Entry);

// Writes the tables (image name -> colours; grey images need no entry) or, when there are
// none, removes an earlier file. Throws EFCreateError.
void WriteColoursFile(const std::string& Path,
                      const std::map<std::string, std::vector<TRGB>>& Images);
// The largest colour table file read: 256 colours take under 2 KB a table, so this is room
// for tens of thousands of tables.
inline constexpr std::uint64_t MaxColoursFileBytes = std::uint64_t(64) << 20;
// The longest line: a table of 256 colours takes 1,800 bytes.
inline constexpr std::size_t MaxColoursLineBytes = 8192;

// Reads a file; a missing file gives no tables. The file must be a regular file (not a link,
// FIFO or device) of at most MaxColoursFileBytes: otherwise throws EFOpenError naming the file
// and why. Throws EFormatError naming the file and line for damaged content.
std::map<std::string, std::vector<TRGB>> ReadColoursFile(const std::string& Path);
// The same over the text of a file, named Path in the messages.
std::map<std::string, std::vector<TRGB>> ParseColoursFile(std::string_view Text,
                                                          const std::string& Path);

// The colours Entry was extracted with, reading each file once through Cache.
TImageColours FindImageColours(
    const std::string& Entry,
    std::map<std::string, std::map<std::string, std::vector<TRGB>>>& Cache);
