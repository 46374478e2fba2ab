#pragma once
// PNG files through libspng: indexed pictures written with their colour table, any PNG read.
// This adapter is the only place that includes spng.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Colour.h"
#include "platform/Picture.h"

// True when Bytes start with the PNG signature.
bool IsPng(const std::uint8_t* Bytes, std::size_t Size);

// An indexed PNG of Bits 4 or 8 per pixel with Colours as PLTE (at most 2^Bits entries).
// Rows are packed as a BMP holds them (4 bits: the left pixel in the high nibble), top row
// first, Stride bytes apart. Throws EFormatError for arguments no PNG can hold.
std::vector<std::uint8_t> EncodeIndexedPng(int Width, int Height, int Bits,
                                           const std::uint8_t* Rows, std::size_t Stride,
                                           const std::vector<TRGB>& Colours);
// The same into a file, through a temporary file beside it. Throws EFCreateError.
void SaveIndexedPng(const std::string& Path, int Width, int Height, int Bits,
                    const std::uint8_t* Rows, std::size_t Stride, const std::vector<TRGB>& Colours);

// Reads any PNG: indexed of any depth into indices and its PLTE; grey, grey with alpha, RGB
// and RGBA of 8 or 16 bits into RGB (16-bit samples keep their high byte; alpha, tRNS and
// gamma are ignored). The header is checked before anything is allocated: at most
// MaxPngSide pixels a side. Throws EInvalidGraphic("<Name>: PNG image is not valid: <why>").
TPicture DecodePng(const std::uint8_t* Bytes, std::size_t Size, const std::string& Name);

// The largest width or height we read: image records are 256 x 256, and larger sizes only
// serve to exhaust memory.
inline constexpr std::uint32_t MaxPngSide = 16384;
