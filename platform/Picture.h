#pragma once
// A picture as an editor saved it, whatever its file format: either colour indices with the
// file's colour table, or red, green and blue for every pixel. The image handlers work on
// this and never ask whether the file was a BMP or a PNG.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Colour.h"

// Which file format a picture came from.
enum TPictureFile : std::uint8_t {
  fkBmp,  // Windows bitmap
  fkPng,  // Portable Network Graphics
};

// How the pixels of a picture are held.
enum TPictureKind : std::uint8_t {
  pkIndexed,    // one colour index a pixel (Pixels), colours in Colours
  pkGrey,       // a grey file (PNG grey, with or without alpha), held as RGB
  pkTrueColour  // any other direct-colour file (RGB, RGBA, 15 to 32-bit BMP), held as RGB
};

struct TPicture {
  TPictureFile File = fkBmp;
  TPictureKind Kind = pkIndexed;
  int Width = 0, Height = 0;
  // Bits per pixel of an indexed file (1, 2, 4 or 8); for the other kinds, the file's bits
  // per channel times its channels (a hint for messages only).
  int Bits = 0;
  // The file's colour table (indexed pictures only); every index in Pixels is below its size.
  std::vector<TRGB> Colours;
  // Rows top first, without padding: Width bytes a row (indexed) or 3 x Width (R, G, B).
  std::vector<std::uint8_t> Pixels;

  bool Indexed() const { return Kind == pkIndexed; }
  const std::uint8_t* Row(int Y) const {
    return Pixels.data() +
           static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) * (Indexed() ? 1 : 3);
  }
};

// Reads an uncompressed 1, 4 or 8-bit Windows bitmap straight into Picture, with the checks and
// messages of TBitmap's reader (it lives beside it, in platform/Bitmap.cpp). Returns false,
// leaving Picture as it was, for any other bitmap, which TBitmap then reads; throws
// EInvalidGraphic for a damaged file.
bool DecodeIndexedBmp(const std::uint8_t* Bytes, std::size_t Size, TPicture& Picture);
