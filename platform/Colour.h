#pragma once
// Colours as the pictures and palettes hold them.

#include <cstdint>
#include <vector>

// One colour table entry (also one entry of a logical palette).
struct TPaletteEntry {
  std::uint8_t Red = 0, Green = 0, Blue = 0, Flags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};
using TPalette = std::vector<TPaletteEntry>;

struct TRGB {
  std::uint8_t Red = 0, Green = 0, Blue = 0;
  bool operator==(const TRGB&) const = default;
};
